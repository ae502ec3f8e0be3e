#include "unit/fake_library.h"

#include <stdio.h>
#include <string.h>

#include <map>

#include "steps/error_text.h"

namespace {

// The operations and their names come from the operations list, as the simulator's journal
// names them.
#define QX40_FAKE_OPERATION(name, ordinal, field, argumentBytes) kFake##name,
// Expands the operations list into kFakePrnOpen and its fellows, numbered from 0 in list order.
enum FakeOperation { QX40_PRINTER_OPERATIONS(QX40_FAKE_OPERATION) };
#undef QX40_FAKE_OPERATION

#define QX40_FAKE_OPERATION_NAME(name, ordinal, field, argumentBytes) #name,
// Made from the same list as the enum, so an operation's number is also the index of its name.
const char* const kOperationNames[] = {QX40_PRINTER_OPERATIONS(QX40_FAKE_OPERATION_NAME)};
#undef QX40_FAKE_OPERATION_NAME

const uint16_t kCodeInUse = 1500;
const uint16_t kCodeParameter = 1006;
const uint16_t kCodeNotFound = 1008;
const uint16_t kCodeStartMode = 3200;
const uint16_t kCodeDownloadMode = 3201;

// The library session, as the simulator keeps it.
struct Session {
    bool open = false;
    int selected = -1;  // index into the script's serials, or -1
    bool downloading = false;
    uint32_t size = 0;
    // Bytes of the image taken so far; never above `size`, as a send is cut to what is left.
    uint32_t taken = 0;
};

FakeScript gScript;
std::vector<std::string> gLog;
Session gSession;
int gListCalls = 0;  // of the whole test, across sessions
// Static storage, since FakePrnSelectBySerial returns a pointer to it; the next selection by
// serial may overwrite the answer.
uint8_t gAnswerSerial[kSerialLength];

void Log(FakeOperation op, const std::string& arguments = "") {
    gLog.push_back(kOperationNames[op] + (arguments.empty() ? "" : " " + arguments));
}

// Marks the call just logged as refused, and answers the failure.
int Refuse() {
    // Changes the last log entry, so a function must call Log before it can refuse.
    gLog.back() += " [out of order]";
    return 0;
}

bool Selected() {
    return gSession.open && gSession.selected >= 0;
}

// The front of a scripted queue, taken off; `fallback` when the queue is empty.
template <class T>
T Next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    const T value = queue.front();
    queue.pop_front();
    return value;
}

std::string SerialHex(const uint8_t* serial) {
    char text[2 * kSerialLength + 1];
    // Each snprintf writes two digits and a terminator that the next one overwrites; "SERIAL01"
    // gives 53455249414c3031.
    for (int i = 0; i < kSerialLength; ++i) snprintf(text + 2 * i, 3, "%02x", serial[i]);
    return text;
}

int PRN_CALL FakePrnOpen(int32_t selector, uint16_t* code) {
    Log(kFakePrnOpen, "selector=" + std::to_string(selector));
    // A scripted failure comes before the session check and leaves the session untouched.
    if (!Next(gScript.openResults, 1)) {
        *code = gScript.openCode;
        return 0;
    }
    if (gSession.open) {
        *code = kCodeInUse;
        return Refuse();
    }
    gSession.open = true;
    gSession.selected = -1;
    return 1;
}

uint16_t PRN_CALL FakePrnGetPrinterList(uint8_t* list) {
    Log(kFakePrnGetPrinterList);
    if (!gSession.open) return static_cast<uint16_t>(Refuse());
    if (gScript.listsBeforeGone >= 0 && gListCalls++ >= gScript.listsBeforeGone) return 0;
    for (const auto& gone : gScript.goneBetween) {
        if (FakeTime().ticks >= gone.first && FakeTime().ticks < gone.second) return 0;
    }
    for (size_t i = 0; i < gScript.serials.size() && i < kMaxPrinters; ++i) {
        memcpy(list + kSerialLength * i, SerialBytes(gScript.serials[i]).data(), kSerialLength);
    }
    return static_cast<uint16_t>(gScript.reportedCount >= 0
                                     ? gScript.reportedCount
                                     : static_cast<int>(gScript.serials.size()));
}

uint8_t PRN_CALL FakePrnSelectByNumber(uint8_t number, uint16_t* code) {
    Log(kFakePrnSelectByNumber, "number=" + std::to_string(number));
    // Success is answered by the number itself, so failure needs a different one; for 255 the cast
    // wraps to 0, which still differs.
    const uint8_t other = static_cast<uint8_t>(number + 1);
    if (gScript.selectNumberOffset != 0) {
        *code = gScript.selectCode;
        return static_cast<uint8_t>(number + gScript.selectNumberOffset);
    }
    if (!gSession.open) {
        *code = kCodeParameter;
        Refuse();
        return other;
    }
    if (static_cast<size_t>(number) >= gScript.serials.size()) {
        *code = kCodeNotFound;
        return other;
    }
    gSession.selected = number;
    return number;
}

const uint8_t* PRN_CALL FakePrnSelectBySerial(const uint8_t* serial, uint16_t* code) {
    Log(kFakePrnSelectBySerial, "serial=" + SerialHex(serial));
    // Cleared before any check, so a failed selection by serial also drops the earlier choice.
    gSession.selected = -1;
    if (gScript.selectSerialNull || gScript.selectSerialOther) {
        *code = gScript.selectCode;
        if (gScript.selectSerialNull) return nullptr;
        memcpy(gAnswerSerial, serial, kSerialLength);
        // Flipping the lowest bit always changes the last byte: "SERIAL01" is answered as
        // "SERIAL00".
        gAnswerSerial[7] ^= 1;
        return gAnswerSerial;
    }
    if (!gSession.open) {
        *code = kCodeParameter;
        Refuse();
        return nullptr;
    }
    for (size_t i = 0; i < gScript.serials.size(); ++i) {
        // Both sides are compared as padded bytes, and the first match wins if the script holds a
        // serial twice.
        memcpy(gAnswerSerial, SerialBytes(gScript.serials[i]).data(), kSerialLength);
        if (memcmp(gAnswerSerial, serial, kSerialLength) == 0) {
            gSession.selected = static_cast<int>(i);
            return gAnswerSerial;
        }
    }
    *code = kCodeNotFound;
    return nullptr;
}

int PRN_CALL FakePrnStartDownload(int32_t kind, uint8_t reset, uint32_t size, uint16_t* code) {
    Log(kFakePrnStartDownload, "kind=" + std::to_string(kind) + " reset=" + std::to_string(reset) +
                                   " size=" + std::to_string(size));
    if (!gScript.startResult) {
        *code = gScript.startCode;
        return 0;
    }
    // A running download decides the code first (3200); otherwise the missing selection gives
    // 1006.
    if (!Selected() || gSession.downloading) {
        *code = gSession.downloading ? kCodeStartMode : kCodeParameter;
        return Refuse();
    }
    // A wrong argument is no fault of order, so this fails without the log mark.
    if (ImageKindOfCode(kind) < 0 || size == 0) {
        *code = kCodeParameter;
        return 0;
    }
    gSession.downloading = true;
    gSession.size = size;
    gSession.taken = 0;
    return 1;
}

// Takes what the script lets it of the rest of the image; the library keeps its own place.
int PRN_CALL FakePrnSendData(const void* data, uint32_t* count, uint16_t* code) {
    Log(kFakePrnSendData, "offered=" + std::to_string(*count));
    FakeTime().ticks += gScript.msPerSend;
    if (!Next(gScript.sendResults, 1)) {
        *code = gScript.sendCode;
        return 0;
    }
    if (!gSession.downloading || gSession.taken >= gSession.size || *count == 0 ||
        data == nullptr) {
        *code = gSession.downloading ? kCodeParameter : kCodeDownloadMode;
        return Refuse();
    }
    uint32_t take = *count;
    if (gSession.size - gSession.taken < take) take = gSession.size - gSession.taken;
    const uint32_t claimed = Next(gScript.sendTakes, take);
    if (claimed < take) take = claimed;
    const uint8_t* bytes = static_cast<const uint8_t*>(data) + gSession.taken;
    gScript.received.insert(gScript.received.end(), bytes, bytes + take);
    gSession.taken += take;
    *count = claimed;
    return 1;
}

int PRN_CALL FakePrnEndDownload(uint16_t* code) {
    Log(kFakePrnEndDownload);
    // Only a running download is required; the bytes taken are not compared with the size.
    if (!gSession.downloading) {
        *code = kCodeDownloadMode;
        return Refuse();
    }
    gSession.downloading = false;
    return 1;
}

int PRN_CALL FakePrnClose(void) {
    Log(kFakePrnClose);
    if (!gSession.open) return Refuse();
    // Drops the selection and a running download too, so the next open starts afresh.
    gSession = Session();
    return 1;
}

int PRN_CALL FakePrnGetInfo(int32_t tag, void* record, uint32_t* length) {
    Log(kFakePrnGetInfo, "tag=" + std::to_string(tag) + " capacity=" + std::to_string(*length));
    if (!gScript.infoResult) return 0;
    if (!Selected()) return Refuse();
    if (tag != PINFTAG_ENGID) return 0;
    // The bytes written are the smallest of the scripted fill, the caller's capacity and the
    // record's length. The length answered comes from infoLengthBack, independent of them.
    uint32_t filled = Next(gScript.infoFills, static_cast<uint32_t>(kEngineInfoLength));
    if (filled > *length) filled = *length;
    if (filled > static_cast<uint32_t>(kEngineInfoLength)) filled = kEngineInfoLength;
    memcpy(record, gScript.info, filled);
    *length = gScript.infoLengthBack;
    return 1;
}

int PRN_CALL FakePrnGetStatus(uint16_t* status) {
    Log(kFakePrnGetStatus);
    if (!Next(gScript.statusResults, 1)) return 0;
    if (!Selected()) return Refuse();
    gScript.statusTimes.push_back(gScript.serials[static_cast<size_t>(gSession.selected)] + "@" +
                                  std::to_string(FakeTime().ticks));
    *status = Next(gScript.statuses,
                   static_cast<uint16_t>(FakeTime().ticks < gScript.busyUntil ? 2100 : 0));
    return 1;
}

}  // namespace

std::array<uint8_t, 8> SerialBytes(const std::string& text) {
    std::array<uint8_t, 8> bytes{};
    // A short text keeps zeros at its end; a longer one is cut after 8 bytes.
    memcpy(bytes.data(), text.data(), text.size() < 8 ? text.size() : 8);
    return bytes;
}

const PrinterSerial* SerialOf(const std::string& text) {
    // A std::map does not move its elements when others are added, so pointers handed out earlier
    // stay valid.
    static std::map<std::string, PrinterSerial> serials;
    PrinterSerial& serial = serials[text];
    memcpy(serial.bytes, SerialBytes(text).data(), kSerialLength);
    return &serial;
}

FakeScript& Fake() {
    return gScript;
}

std::vector<std::string>& FakeLog() {
    return gLog;
}

void ResetFake() {
    gScript = FakeScript();
    gLog.clear();
    gSession = Session();
    gListCalls = 0;
    // Clock and log are reset together, because interruptAtEntry counts entries of the log.
    FakeTime() = FakeClockScript();
}

std::string FakeLogText() {
    std::string text;
    for (const std::string& entry : gLog) text += (text.empty() ? "" : "; ") + entry;
    return text;
}

#define QX40_FAKE_FUNCTION(name, ordinal, field, argumentBytes) Fake##name,
// The record is filled by position, so the list must keep the order of the record's fields.
PrinterLibrary FakeLibrary() {
    return PrinterLibrary{QX40_PRINTER_OPERATIONS(QX40_FAKE_FUNCTION)};
}
#undef QX40_FAKE_FUNCTION

// A derived fixture with a SetUp of its own must call this one, or state from the test before
// remains.
void FakeLibraryTest::SetUp() {
    ResetFake();
    ForgetReportedFailure();
}
