/*
 * Opens the library and finds one printer by its serial in a list fetched anew, so its place in an
 * earlier list does not matter. ConnectPrinter checks for an interrupt before the open and again
 * after the selection. Once open has been called, an answer other than kStepDone has gone through
 * Disconnect, so the caller closes the library only after kStepDone.
 */
#include "steps/printer_selection.h"

#include <string.h>

#include "steps/error_text.h"

namespace {

void Disconnect(const PrinterLibrary* lib, ConnectRule rule) {
    // The code of endDownload goes to a local and is dropped: it changes neither the answer nor
    // what was reported.
    if (rule == kConnectEndsDownloadAndCloses) {
        LibraryCode code = 0;
        lib->endDownload(&code);
    }
    lib->close();
}

}  // namespace

uint16_t LimitPrinterCount(uint16_t count) {
    return count > kMaxPrinters ? static_cast<uint16_t>(kMaxPrinters) : count;
}

PrinterSelection SelectListedPrinter(const PrinterLibrary* lib, const PrinterSerial* serial,
                                     LibraryCode* code) {
    SerialList list;
    memset(&list, 0, sizeof list);
    // The limit keeps the search below inside list.entries, whatever count the library reports.
    const uint16_t count = LimitPrinterCount(lib->getPrinterList(SerialListBytes(&list)));
    // Past the fresh count the entries are no serials the library gave.
    const PrinterSerial* wanted = nullptr;
    for (uint16_t i = 0; i < count && wanted == nullptr; ++i) {
        if (memcmp(list.entries[i].bytes, serial->bytes, kSerialLength) == 0) {
            wanted = &list.entries[i];
        }
    }
    if (wanted == nullptr) {
        *code = kPrinterNotFound;
        return kPrinterNotListed;
    }
    // An answer alone is not enough: all kSerialLength bytes must match the wanted serial.
    const uint8_t* answer = lib->selectBySerial(wanted->bytes, code);
    return answer != nullptr && memcmp(answer, wanted->bytes, kSerialLength) == 0
               ? kPrinterSelected
               : kPrinterNotSelected;
}

StepResult ConnectPrinter(const PrinterLibrary* lib, const PrinterSerial* serial,
                          const PlatformClock* clock, ConnectRule rule) {
    if (RunInterrupted(clock)) return kStepInterrupted;
    LibraryCode code = 0;
    if (!lib->open(kOpenSelector, &code)) {
        ReportLibraryError(code);
        Disconnect(lib, rule);
        return kStepFailed;
    }
    const PrinterSelection selection = SelectListedPrinter(lib, serial, &code);
    // Under the other two rules a missing printer falls through to the next check and is reported
    // with code 1008.
    if (selection == kPrinterNotListed && rule == kConnectMissingWaits) {
        Disconnect(lib, rule);
        return kStepWaiting;
    }
    if (selection != kPrinterSelected) {
        ReportLibraryError(code);
        Disconnect(lib, rule);
        return kStepFailed;
    }
    // The last point before the group's own work: an interrupt during the open or the
    // selection ends the group here.
    if (RunInterrupted(clock)) {
        Disconnect(lib, rule);
        return kStepInterrupted;
    }
    return kStepDone;
}
