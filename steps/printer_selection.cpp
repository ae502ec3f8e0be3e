#include "steps/printer_selection.h"

#include <string.h>

#include "steps/error_text.h"

namespace {

const uint16_t kPrinterNotFound = 1008;

void Disconnect(const PrinterLibrary* lib, ConnectCleanup cleanup) {
    if (cleanup == kConnectEndsDownloadAndCloses) {
        uint16_t code = 0;
        lib->endDownload(&code);
    }
    lib->close();
}

}  // namespace

uint16_t LimitPrinterCount(uint16_t count) {
    return count > kMaxPrinters ? static_cast<uint16_t>(kMaxPrinters) : count;
}

int SelectPrinterBySerial(const PrinterLibrary* lib, const uint8_t* serial, uint16_t* code) {
    return SelectListedPrinter(lib, serial, code) == kPrinterSelected ? 1 : 0;
}

PrinterSelection SelectListedPrinter(const PrinterLibrary* lib, const uint8_t* serial,
                                     uint16_t* code) {
    SerialList list;
    memset(&list, 0, sizeof list);
    const uint16_t count = LimitPrinterCount(lib->getPrinterList(list.bytes));
    // Past the fresh count the entries are no serials the library gave.
    const uint8_t* wanted = nullptr;
    for (uint16_t i = 0; i < count && wanted == nullptr; ++i) {
        const uint8_t* entry = list.bytes + i * kSerialLength;
        if (memcmp(entry, serial, kSerialLength) == 0) wanted = entry;
    }
    if (wanted == nullptr) {
        *code = kPrinterNotFound;
        return kPrinterNotListed;
    }
    const uint8_t* answer = lib->selectBySerial(wanted, code);
    return answer != nullptr && memcmp(answer, wanted, kSerialLength) == 0 ? kPrinterSelected
                                                                           : kPrinterNotSelected;
}

int RunInterrupted(const PlatformClock* clock) {
    return clock->interrupted != nullptr && clock->interrupted() ? 1 : 0;
}

StepResult ConnectPrinter(const PrinterLibrary* lib, const uint8_t* serial,
                          const PlatformClock* clock, ConnectCleanup cleanup) {
    if (RunInterrupted(clock)) return kStepInterrupted;
    uint16_t code = 0;
    if (!lib->open(kOpenSelector, &code) || !SelectPrinterBySerial(lib, serial, &code)) {
        ReportLibraryError(code);
        Disconnect(lib, cleanup);
        return kStepFailed;
    }
    // The last point before the group's own work: an interrupt during the open or the
    // selection ends the group here.
    if (RunInterrupted(clock)) {
        Disconnect(lib, cleanup);
        return kStepInterrupted;
    }
    return kStepDone;
}
