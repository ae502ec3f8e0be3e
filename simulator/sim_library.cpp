// The ten operations of the simulated printer library.
#include <string.h>

#include <filesystem>

#include "platform/platform.h"
#include "simulator/sim_state.h"

#if defined(_WIN32)
#define SIM_EXPORT extern "C"
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

const uint16_t kCodeInUse = 1500;         // a second open
const uint16_t kCodeProfile = 1005;       // "Cannot access the specified profile"
const uint16_t kCodeParameter = 1006;     // a call out of order or with bad arguments
const uint16_t kCodeNotFound = 1008;      // no printer with that number or serial
const uint16_t kCodeStartMode = 3200;     // a start while a download is running
const uint16_t kCodeDownloadMode = 3201;  // a send or end with no download running

const char kTrailerMark[4] = {'Q', 'X', '4', 'I'};
const uint32_t kTrailerLength = 40;
const uint32_t kRecordLength = kEngineInfoLength;

// Changes the file's first byte, keeping its size.
bool AlterFile(const std::string& path) {
    FILE* file = PlatformOpenFile(path.c_str(), "r+b");
    if (file == nullptr) return false;
    const int first = fgetc(file);
    bool altered = first != EOF && fseek(file, 0, SEEK_SET) == 0 &&
                   fputc(static_cast<unsigned char>(first) ^ 0xFF, file) != EOF;
    altered = fclose(file) == 0 && altered;
    return altered;
}

// What every call answers once a rehearsal file has a name the simulator does not read: a
// failure, so that the run cannot look clean with printers or faults other than those meant.
const SimFault kRefusedCall = {kOpAny, 1, 0, kFaultFail, kCodeProfile, 0, {}, ""};

// Counts the call, takes its time and answers the fault that hits it, if any. The first call
// after a rehearsal file was refused says why, on the tool's own console.
const SimFault* BeginCall(SimState& s, int op) {
    if (!s.loaded) SimLoadScenario(&s);
    if (!s.refusal.empty()) {
        if (!s.refusalSaid) PlatformPrint("Error: %s\n", s.refusal.c_str());
        s.refusalSaid = true;
        return &kRefusedCall;
    }
    ++s.calls[op];
    ++s.totalCalls;
    if (s.callDelayMs > 0) PlatformSleep(s.callDelayMs);
    for (const SimFault& fault : s.faults) {
        const uint32_t call = fault.operation == kOpAny ? s.totalCalls : s.calls[op];
        if (fault.operation != op && fault.operation != kOpAny) continue;
        if (call < fault.at || (fault.times != 0 && call - fault.at >= fault.times)) continue;
        if (fault.action == kFaultResize) {
            std::error_code error;
            std::filesystem::resize_file(std::filesystem::u8path(fault.file), fault.value, error);
            SimJournal(s, "# %s resized to %u bytes%s", fault.file.c_str(), fault.value,
                       error ? " (failed)" : "");
        } else if (fault.action == kFaultAlter) {
            SimJournal(s, "# %s changed in place%s", fault.file.c_str(),
                       AlterFile(fault.file) ? "" : " (failed)");
        } else {
            return &fault;
        }
    }
    return nullptr;
}

const char* FaultMark(const SimFault* fault) {
    if (fault == &kRefusedCall) return " [refused]";
    return fault != nullptr ? " [fault]" : "";
}

// The index in s.printers of the printer at list position `position`, or -1.
int PrinterAtPosition(const SimState& s, int position) {
    for (size_t i = 0; i < s.printers.size(); ++i) {
        if (!s.printers[i].present) continue;
        if (position-- == 0) return static_cast<int>(i);
    }
    return -1;
}

// The printers in the change's order, those it does not name after them as they were.
void ReorderPrinters(SimState& s, const std::vector<int>& order) {
    std::vector<SimPrinter> reordered;
    std::vector<bool> taken(s.printers.size(), false);
    for (int index : order) {
        if (index < 0 || index >= static_cast<int>(s.printers.size()) || taken[index]) continue;
        reordered.push_back(s.printers[index]);
        taken[index] = true;
    }
    for (size_t i = 0; i < s.printers.size(); ++i) {
        if (!taken[i]) reordered.push_back(s.printers[i]);
    }
    s.printers.swap(reordered);
    s.selected = -1;
    SimJournal(s, "# printers reordered");
}

void ApplyListChange(SimState& s) {
    SimListChange& change = s.listChange;
    const int count = static_cast<int>(s.printers.size());
    if (change.removeIndex >= 0 && change.removeIndex < count) {
        s.printers[change.removeIndex].present = false;
        memcpy(change.removedSerial, s.printers[change.removeIndex].serial, kSerialLength);
        SimJournal(s, "# printer %d removed", change.removeIndex + 1);
    }
    if (change.replaceIndex >= 0 && change.replaceIndex < count) {
        SimPrinter& p = s.printers[change.replaceIndex];
        memcpy(p.serial, change.serial, kSerialLength);
        SimBuildInfoRecord(&p, 1000 + change.replaceIndex);
        SimJournal(s, "# printer %d replaced by %s", change.replaceIndex + 1,
                   SimSerialHex(p.serial).c_str());
    }
    if (!change.order.empty()) ReorderPrinters(s, change.order);
    SimSaveKit(&s);
}

// A printer that restarts leaves the list for a while and comes back at its place, wherever
// an ORDER of the same change has put it.
void ReturnRemovedPrinter(SimState& s) {
    if (s.listChange.removeIndex < 0) return;
    for (size_t i = 0; i < s.printers.size(); ++i) {
        SimPrinter& p = s.printers[i];
        if (p.present || memcmp(p.serial, s.listChange.removedSerial, kSerialLength) != 0) continue;
        p.present = true;
        SimJournal(s, "# printer %d back", s.listChange.removeIndex + 1);
        return;
    }
}

void CloseSavedImage(SimDownload& d) {
    if (d.savedImage != nullptr) fclose(d.savedImage);
    d.savedImage = nullptr;
}

void OpenSavedImage(SimState& s, const SimPrinter& printer) {
    if (s.receivedDir.empty()) return;
    const std::string path = s.receivedDir + "/" + SimSerialHex(printer.serial) + "-" +
                             SimKindName(s.download.kindCode) + ".bin";
    s.download.savedImage = PlatformOpenFile(path.c_str(), "wb");
}

// The bytes of a download in the order of the image's file: a USB image arrives with its last 64
// bytes first, so those are hashed at its end.
void HashBytes(SimDownload& d, const uint8_t* bytes, uint32_t count) {
    if (!d.hashing) return;
    const bool usb = d.kindCode == kImageKinds[kImageUsb].libraryCode;
    const uint32_t skip = usb && d.received < sizeof d.head ? sizeof d.head - d.received : 0;
    if (count > skip) Sha256Add(&d.hash, bytes + skip, count - skip);
}

void TakeBytes(SimDownload& d, const uint8_t* bytes, uint32_t count) {
    HashBytes(d, bytes, count);
    for (uint32_t i = 0; i < count && d.received + i < sizeof d.head; ++i) {
        d.head[d.received + i] = bytes[i];
    }
    // Only the image's last 64 bytes end up in the ring: a send that ends before them is not
    // read again, so that the simulator touches no more of a large image than a few lines.
    if (static_cast<uint64_t>(d.received) + count + sizeof d.tail > d.size) {
        if (count >= sizeof d.tail) {
            memcpy(d.tail, bytes + count - sizeof d.tail, sizeof d.tail);
        } else {
            memmove(d.tail, d.tail + count, sizeof d.tail - count);
            memcpy(d.tail + sizeof d.tail - count, bytes, count);
        }
    }
    if (d.savedImage != nullptr) fwrite(bytes, 1, count, d.savedImage);
    d.received += count;
}

// The image's last 40 bytes in file order. The USB image arrives with its last 64 bytes first.
const uint8_t* FileTrailer(const SimDownload& d) {
    if (d.size < 64) return nullptr;
    return d.kindCode == kImageKinds[kImageUsb].libraryCode
               ? d.head + 24
               : d.tail + sizeof d.tail - kTrailerLength;
}

// The new program of a complete download: the block in the image's trailer when it has one,
// else the old name, type and date with a version made of the first 64 bytes received (their
// 16-bit sum). Nothing here looks at every byte: the simulator must cost next to nothing beside
// the tool it serves.
void RewriteFlash(SimPrinter& printer, const SimDownload& d) {
    const int slot = SimKindOfCode(d.kindCode);
    printer.flashSize[slot] = d.size;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < d.size && i < sizeof d.head; ++i) sum += d.head[i];
    printer.flashChecksum[slot] = static_cast<uint16_t>(sum);
    printer.rewriting = true;
    printer.statusPosition = 0;
    printer.rewriteStart = PlatformGetTickCount();
    if (printer.keepsVersion[slot]) return;
    uint8_t* block = printer.info + kImageKinds[slot].blockOffset;
    const uint8_t* trailer = FileTrailer(d);
    if (trailer != nullptr && memcmp(trailer, kTrailerMark, sizeof kTrailerMark) == 0) {
        memcpy(block, trailer + sizeof kTrailerMark, kTrailerLength - sizeof kTrailerMark);
    } else {
        block[kVersionMajorOffset] = static_cast<uint8_t>(sum >> 8);
        block[kVersionMinorOffset] = static_cast<uint8_t>(sum);
    }
}

// An image the kit knows by its file's SHA-256 shows the version the kit gives it.
void ShowKnownVersion(const SimState& s, SimPrinter& printer, SimDownload& d) {
    if (!d.hashing) return;
    const int slot = SimKindOfCode(d.kindCode);
    if (d.kindCode == kImageKinds[kImageUsb].libraryCode) {
        Sha256Add(&d.hash, d.head, sizeof d.head);
    }
    uint8_t digest[kSha256Size];
    Sha256End(&d.hash, digest);
    if (printer.keepsVersion[slot]) return;
    for (const SimKnownImage& known : s.knownImages) {
        if (known.kind != slot || memcmp(known.digest, digest, kSha256Size) != 0) continue;
        uint8_t* block = printer.info + kImageKinds[slot].blockOffset;
        block[kVersionMajorOffset] = known.major;
        block[kVersionMinorOffset] = known.minor;
    }
}

// The link's time for `bytes`, when the scenario gives it a speed.
void PayTheLink(SimState& s, uint32_t bytes) {
    if (s.linkKbps == 0) return;
    s.linkDebtMs += 1000.0 * bytes / (1024.0 * s.linkKbps);
    const uint32_t whole = static_cast<uint32_t>(s.linkDebtMs);
    if (whole == 0) return;
    PlatformSleep(whole);
    s.linkDebtMs -= whole;
}

}  // namespace

SIM_EXPORT void QX40SimReset(void) {
    SimLoadScenario(&Sim());
}

// Asked by name only, so that no other library answers it: 1 when these are the packaged
// rehearsal kit's simulated printers, 2 when they are but cannot remember this run (the kit's
// folder cannot be written), 3 for the built-in fleet (a copy of the library without its kit, a
// build's own), 0 for a scenario that QX40SIM_SCENARIO names.
SIM_EXPORT int QX40SimRehearsal(void) {
    SimState& s = Sim();
    if (!s.loaded) SimLoadScenario(&s);
    switch (s.source) {
        case kSimKitRemembers:
            return 1;
        case kSimKitForgets:
            return 2;
        case kSimBuiltInFleet:
            return 3;
        default:
            return 0;
    }
}

SIM_EXPORT int PRN_CALL PrnOpen(int32_t selector, uint16_t* code) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnOpen);
    if (fault != nullptr) {
        *code = fault->code;
        SimJournal(s, "PrnOpen selector=%d -> 0 code=%u%s", selector, fault->code,
                   FaultMark(fault));
        return 0;
    }
    if (s.open) {
        *code = kCodeInUse;
        SimJournal(s, "PrnOpen selector=%d -> 0 code=%u [out of order: already open]", selector,
                   *code);
        return 0;
    }
    s.open = true;
    s.selected = -1;
    SimJournal(s, "PrnOpen selector=%d -> 1", selector);
    return 1;
}

SIM_EXPORT uint16_t PRN_CALL PrnGetPrinterList(uint8_t* serialList) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnGetPrinterList);
    if (!s.open) {
        SimJournal(s, "PrnGetPrinterList -> 0 [out of order: not open]");
        return 0;
    }
    ++s.listCalls;
    // The change comes between the k-th list call's group and the next list call: the group
    // that saw the old list finishes with it.
    if (s.listChange.after != 0 && s.listCalls == s.listChange.after + 1) ApplyListChange(s);
    if (s.listChange.returnAfter > s.listChange.after &&
        s.listCalls == s.listChange.returnAfter + 1) {
        ReturnRemovedPrinter(s);
    }
    uint16_t count = 0;
    if (fault == nullptr || fault->action != kFaultFail) {
        int written = 0;
        for (const SimPrinter& p : s.printers) {
            if (!p.present) continue;
            if (written < kMaxPrinters) memcpy(serialList + written * kSerialLength, p.serial, 8);
            ++written;
        }
        count = static_cast<uint16_t>(written);
    }
    if (fault != nullptr && fault->action == kFaultCount)
        count = static_cast<uint16_t>(fault->value);
    SimJournal(s, "PrnGetPrinterList -> %u%s", count, FaultMark(fault));
    return count;
}

SIM_EXPORT uint8_t PRN_CALL PrnSelectByNumber(uint8_t number, uint16_t* code) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnSelectByNumber);
    const uint8_t other = static_cast<uint8_t>(number + 1);
    if (fault != nullptr) {
        *code = fault->code;
        const uint8_t answer =
            fault->action == kFaultNumber ? static_cast<uint8_t>(fault->value) : other;
        SimJournal(s, "PrnSelectByNumber number=%u -> %u code=%u%s", number, answer, *code,
                   FaultMark(fault));
        return answer;
    }
    if (!s.open) {
        *code = kCodeParameter;
        SimJournal(s, "PrnSelectByNumber number=%u -> %u code=%u [out of order: not open]", number,
                   other, *code);
        return other;
    }
    const int index = PrinterAtPosition(s, number);
    if (index < 0) {
        *code = kCodeNotFound;
        SimJournal(s, "PrnSelectByNumber number=%u -> %u code=%u", number, other, *code);
        return other;
    }
    s.selected = index;
    SimJournal(s, "PrnSelectByNumber number=%u -> %u", number, number);
    return number;
}

SIM_EXPORT const uint8_t* PRN_CALL PrnSelectBySerial(const uint8_t* serial, uint16_t* code) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnSelectBySerial);
    const std::string asked = SimSerialHex(serial);
    if (fault != nullptr) {
        *code = fault->code;
        s.selected = -1;
        if (fault->action == kFaultSerial) {
            SimJournal(s, "PrnSelectBySerial serial=%s -> %s code=%u [fault]", asked.c_str(),
                       SimSerialHex(fault->serial).c_str(), *code);
            return fault->serial;
        }
        SimJournal(s, "PrnSelectBySerial serial=%s -> null code=%u%s", asked.c_str(), *code,
                   FaultMark(fault));
        return nullptr;
    }
    if (!s.open) {
        *code = kCodeParameter;
        SimJournal(s, "PrnSelectBySerial serial=%s -> null code=%u [out of order: not open]",
                   asked.c_str(), *code);
        return nullptr;
    }
    for (size_t i = 0; i < s.printers.size(); ++i) {
        SimPrinter& p = s.printers[i];
        if (p.present && memcmp(p.serial, serial, kSerialLength) == 0) {
            s.selected = static_cast<int>(i);
            SimJournal(s, "PrnSelectBySerial serial=%s -> %s", asked.c_str(), asked.c_str());
            return p.serial;
        }
    }
    *code = kCodeNotFound;
    s.selected = -1;
    SimJournal(s, "PrnSelectBySerial serial=%s -> null code=%u", asked.c_str(), *code);
    return nullptr;
}

SIM_EXPORT int PRN_CALL PrnStartDownload(int32_t kindCode, uint8_t reset, uint32_t size,
                                         uint16_t* code) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnStartDownload);
    const char* refusal = nullptr;
    if (fault != nullptr) {
        *code = fault->code;
        refusal = "";
    } else if (!s.open || s.selected < 0) {
        *code = kCodeParameter;
        refusal = s.open ? " [out of order: no printer selected]" : " [out of order: not open]";
    } else if (s.download.active) {
        *code = kCodeStartMode;
        refusal = " [out of order: download running]";
    } else if (SimKindOfCode(kindCode) < 0 || size == 0) {
        *code = kCodeParameter;
        refusal = " [bad kind or size]";
    }
    if (refusal != nullptr) {
        SimJournal(s, "PrnStartDownload kind=%d reset=%u size=%u -> 0 code=%u%s%s", kindCode, reset,
                   size, *code, refusal, FaultMark(fault));
        return 0;
    }
    s.download = SimDownload();
    s.download.active = true;
    s.download.kindCode = kindCode;
    s.download.reset = reset;
    s.download.size = size;
    s.download.hashing = !s.knownImages.empty();
    if (s.download.hashing) Sha256Begin(&s.download.hash);
    OpenSavedImage(s, s.printers[s.selected]);
    SimJournal(s, "PrnStartDownload kind=%d reset=%u size=%u -> 1", kindCode, reset, size);
    return 1;
}

SIM_EXPORT int PRN_CALL PrnSendData(const void* data, uint32_t* count, uint16_t* code) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnSendData);
    SimDownload& d = s.download;
    const uint32_t offered = *count;
    if (fault != nullptr && fault->action == kFaultFail) {
        *code = fault->code;
        SimJournal(s, "PrnSendData offered=%u -> 0 code=%u%s", offered, *code, FaultMark(fault));
        return 0;
    }
    if (!d.active || d.received >= d.size || offered == 0 || data == nullptr) {
        *code = d.active ? kCodeParameter : kCodeDownloadMode;
        SimJournal(s, "PrnSendData offered=%u -> 0 code=%u [out of order: %s]", offered, *code,
                   d.active ? "nothing to take" : "no download running");
        return 0;
    }
    // Each send carries on where the last stopped, and never reads past the declared size.
    uint32_t take = d.size - d.received;
    if (offered < take) take = offered;
    const uint32_t sendMax = s.printers[s.selected].sendMax;
    if (sendMax > 0 && sendMax < take) take = sendMax;
    if (fault != nullptr && fault->action == kFaultTake && fault->value < take) take = fault->value;
    TakeBytes(d, static_cast<const uint8_t*>(data) + d.received, take);
    PayTheLink(s, take);
    *count = fault != nullptr && fault->action == kFaultTake ? fault->value : take;
    SimJournal(s, "PrnSendData offered=%u -> 1 taken=%u total=%u%s", offered, *count, d.received,
               FaultMark(fault));
    return 1;
}

SIM_EXPORT int PRN_CALL PrnEndDownload(uint16_t* code) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnEndDownload);
    SimDownload& d = s.download;
    if (!d.active) {
        *code = fault != nullptr ? fault->code : kCodeDownloadMode;
        SimJournal(s, "PrnEndDownload -> 0 code=%u [out of order: no download running]%s", *code,
                   FaultMark(fault));
        return 0;
    }
    CloseSavedImage(d);
    d.active = false;
    const bool complete = d.received == d.size;
    // A fault here only changes the answer: the download has ended all the same.
    if (complete) {
        RewriteFlash(s.printers[s.selected], d);
        ShowKnownVersion(s, s.printers[s.selected], d);
        SimSaveKit(&s);
    }
    if (fault != nullptr) *code = fault->code;
    SimJournal(s, "PrnEndDownload -> %d received=%u/%u%s%s", fault != nullptr ? 0 : 1, d.received,
               d.size, complete ? "" : " [incomplete: flash unchanged]", FaultMark(fault));
    return fault != nullptr ? 0 : 1;
}

SIM_EXPORT int PRN_CALL PrnClose(void) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnClose);
    if (!s.open) {
        SimJournal(s, "PrnClose -> 0 [out of order: not open]%s", FaultMark(fault));
        return 0;
    }
    if (s.download.active) {
        CloseSavedImage(s.download);
        s.download.active = false;
        SimJournal(s, "# download abandoned at %u/%u", s.download.received, s.download.size);
    }
    s.open = false;
    s.selected = -1;
    SimJournal(s, "PrnClose -> %d%s", fault != nullptr ? 0 : 1, FaultMark(fault));
    return fault != nullptr ? 0 : 1;
}

SIM_EXPORT int PRN_CALL PrnGetInfo(int32_t tag, void* record, uint32_t* length) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnGetInfo);
    const uint32_t capacity = length != nullptr ? *length : 0;
    const bool ready = s.open && s.selected >= 0;
    if (fault != nullptr || !ready || tag != PINFTAG_ENGID || record == nullptr ||
        length == nullptr || s.printers[s.selected].infoFail) {
        SimJournal(s, "PrnGetInfo tag=%d capacity=%u -> 0%s%s", tag, capacity,
                   ready ? "" : " [out of order: no printer selected]", FaultMark(fault));
        return 0;
    }
    const SimPrinter& p = s.printers[s.selected];
    const uint32_t room = capacity < kRecordLength ? capacity : kRecordLength;
    // A library may fill less of the record than it has room for, whatever length it tells.
    memcpy(record, p.info, p.infoFill < room ? p.infoFill : room);
    *length = p.infoLength < room ? p.infoLength : room;
    SimJournal(s, "PrnGetInfo tag=%d capacity=%u -> 1 length=%u", tag, capacity, *length);
    return 1;
}

SIM_EXPORT int PRN_CALL PrnGetStatus(uint16_t* status) {
    SimState& s = Sim();
    const SimFault* fault = BeginCall(s, kOpPrnGetStatus);
    if (s.statusDelayMs > 0) PlatformSleep(s.statusDelayMs);
    if (fault != nullptr && fault->action == kFaultStatus) {
        *status = static_cast<uint16_t>(fault->value);
        SimJournal(s, "PrnGetStatus -> 1 status=%u [fault]", *status);
        return 1;
    }
    if (fault != nullptr || !s.open || s.selected < 0) {
        SimJournal(s, "PrnGetStatus -> 0%s%s",
                   s.open && s.selected >= 0 ? "" : " [out of order: no printer selected]",
                   FaultMark(fault));
        return 0;
    }
    SimPrinter& p = s.printers[s.selected];
    uint16_t value = 0;
    if (p.rewriting && p.rewriteMs > 0) {
        // Its flash takes its own time, however often it is asked.
        value = PlatformGetTickCount() - p.rewriteStart < p.rewriteMs ? 2100 : 0;
    } else if (p.rewriting && !p.statusSequence.empty()) {
        const size_t last = p.statusSequence.size() - 1;
        value = p.statusSequence[p.statusPosition < last ? p.statusPosition : last];
        ++p.statusPosition;
    }
    *status = value;
    SimJournal(s, "PrnGetStatus -> 1 status=%u", value);
    return 1;
}
