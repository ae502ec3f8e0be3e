#include "fake_library.h"

#include <string.h>

namespace {

FakeScript gScript;
std::vector<std::string> gLog;
uint8_t gOtherSerial[8];
uint32_t gDownloadSize = 0;
uint32_t gDownloadTaken = 0;

bool gInterrupted = false;

void Log(const std::string& entry) {
    gLog.push_back(entry);
    if (gScript.interruptAtCall != 0 && gLog.size() == gScript.interruptAtCall) gInterrupted = true;
}

uint32_t FakeTicks() {
    return 0;
}

void FakeSleep(uint32_t ms) {
    Log("Sleep" + std::to_string(ms));
}

int FakeInterrupted() {
    return gInterrupted ? 1 : 0;
}

void SerialBytes(const std::string& text, uint8_t* out) {
    memset(out, 0, 8);
    memcpy(out, text.data(), text.size() < 8 ? text.size() : 8);
}

int PRN_CALL FakeOpen(int32_t selector, uint16_t* code) {
    Log(selector == -1 ? "Open" : "Open?");
    if (gScript.openResults.empty()) return 1;
    const int result = gScript.openResults.front();
    gScript.openResults.pop_front();
    if (!result) *code = gScript.openCode;
    return result;
}

uint16_t PRN_CALL FakeGetPrinterList(uint8_t* list) {
    Log("List");
    for (size_t i = 0; i < gScript.serials.size() && i < 128; ++i) {
        SerialBytes(gScript.serials[i], list + 8 * i);
    }
    return static_cast<uint16_t>(gScript.reportedCount >= 0
                                     ? gScript.reportedCount
                                     : static_cast<int>(gScript.serials.size()));
}

uint8_t PRN_CALL FakeSelectByNumber(uint8_t number, uint16_t* code) {
    Log("SelectByNumber" + std::to_string(number));
    if (gScript.selectNumberOffset != 0) *code = gScript.selectCode;
    return static_cast<uint8_t>(number + gScript.selectNumberOffset);
}

const uint8_t* PRN_CALL FakeSelectBySerial(const uint8_t* serial, uint16_t* code) {
    Log("SelectBySerial");
    if (gScript.selectSerialNull || gScript.selectSerialOther) *code = gScript.selectCode;
    if (gScript.selectSerialNull) return nullptr;
    memcpy(gOtherSerial, serial, 8);
    if (gScript.selectSerialOther) gOtherSerial[7] ^= 1;
    return gOtherSerial;
}

int PRN_CALL FakeStartDownload(int32_t kind, uint8_t reset, uint32_t size, uint16_t* code) {
    Log("Start" + std::to_string(kind) + "/" + std::to_string(reset) + "/" + std::to_string(size));
    gDownloadSize = size;
    gDownloadTaken = 0;
    if (!gScript.startResult) *code = gScript.startCode;
    return gScript.startResult;
}

int PRN_CALL FakeSendData(const void* data, uint32_t* count, uint16_t* code) {
    Log("Send" + std::to_string(*count));
    if (!gScript.sendResults.empty()) {
        const int result = gScript.sendResults.front();
        gScript.sendResults.pop_front();
        if (!result) {
            *code = gScript.sendCode;
            return 0;
        }
    }
    uint32_t take = *count;
    if (gDownloadSize - gDownloadTaken < take) take = gDownloadSize - gDownloadTaken;
    uint32_t claimed = take;
    if (!gScript.sendTakes.empty()) {
        claimed = gScript.sendTakes.front();
        gScript.sendTakes.pop_front();
        if (claimed < take) take = claimed;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data) + gDownloadTaken;
    gScript.received.insert(gScript.received.end(), bytes, bytes + take);
    gDownloadTaken += take;
    *count = claimed;
    return 1;
}

int PRN_CALL FakeEndDownload(uint16_t*) {
    Log("End");
    return 1;
}

int PRN_CALL FakeClose(void) {
    Log("Close");
    return 1;
}

int PRN_CALL FakeGetInfo(int32_t tag, void* record, uint32_t* length) {
    Log("Info" + std::to_string(tag) + "/" + std::to_string(*length));
    if (!gScript.infoResult) return 0;
    memcpy(record, gScript.info, kEngineInfoLength);
    *length = gScript.infoLengthBack;
    return 1;
}

int PRN_CALL FakeGetStatus(uint16_t* status) {
    Log("Status");
    if (!gScript.statusResults.empty()) {
        const int result = gScript.statusResults.front();
        gScript.statusResults.pop_front();
        if (!result) return 0;
    }
    uint16_t value = 0;
    if (!gScript.statuses.empty()) {
        value = gScript.statuses.front();
        gScript.statuses.pop_front();
    }
    *status = value;
    return 1;
}

}  // namespace

std::array<uint8_t, 8> SerialBytes(const std::string& text) {
    std::array<uint8_t, 8> bytes{};
    memcpy(bytes.data(), text.data(), text.size() < 8 ? text.size() : 8);
    return bytes;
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
    gDownloadSize = gDownloadTaken = 0;
    gInterrupted = false;
}

std::string FakeLogText() {
    std::string text;
    for (const std::string& entry : gLog) text += (text.empty() ? "" : " ") + entry;
    return text;
}

PrinterLibrary FakeLibrary() {
    return PrinterLibrary{
        FakeOpen,     FakeGetPrinterList, FakeSelectByNumber, FakeSelectBySerial, FakeStartDownload,
        FakeSendData, FakeEndDownload,    FakeClose,          FakeGetInfo,        FakeGetStatus};
}

PlatformClock FakeClock() {
    return PlatformClock{FakeTicks, FakeSleep, FakeInterrupted};
}
