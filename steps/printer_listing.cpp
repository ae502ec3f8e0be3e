#include "steps/printer_listing.h"

#include <string.h>

#include "steps/error_text.h"
#include "steps/printer_selection.h"

int AcceptBinding(const BoundLibrary* bound, RunReport* report) {
    if (bound->handle != nullptr) {
        RecordLibrary(report, bound->path, bound->rehearsal != kNoRehearsal);
        return 1;
    }
    ReportOwnFailure("%s", bound->failure);
    RecordRunError(report);
    return 0;
}

StepResult OpenForRun(const PrinterLibrary* lib, const PlatformClock* clock) {
    if (RunInterrupted(clock)) return kStepInterrupted;
    uint16_t code = 0;
    if (lib->open(kOpenSelector, &code)) return kStepDone;
    ReportLibraryError(code);
    lib->close();
    return kStepFailed;
}

StepResult ListPrinters(const PrinterLibrary* lib, const PlatformClock* clock, SerialList* list,
                        uint16_t* count, RunReport* report) {
    const StepResult opened = OpenForRun(lib, clock);
    if (opened == kStepFailed) RecordRunError(report);
    if (opened != kStepDone) return opened;
    memset(list, 0, sizeof *list);
    *count = LimitPrinterCount(lib->getPrinterList(list->bytes));
    lib->close();
    return kStepDone;
}

StepResult EnumeratePrinters(const UpgradePlan* plan, const PrinterLibrary* lib,
                             const PlatformClock* clock, SerialList* list, uint16_t* count,
                             RunReport* report) {
    const StepResult listed = ListPrinters(lib, clock, list, count, report);
    if (listed != kStepDone) return listed;
    RecordPrinterList(report, list, *count);
    PlatformPrint("\nStart download.(Number of printers connected = %d)\n", *count);
    PlatformPrint("\nDetected %d printer(s)\n", *count);
    ReportMissingPrinters(plan, list, *count, report);
    PlatformPrint("Start downloading...\n");
    return kStepDone;
}

StepResult SelectByNumber(const PrinterLibrary* lib, const PlatformClock* clock, uint16_t n) {
    const StepResult opened = OpenForRun(lib, clock);
    if (opened != kStepDone) return opened;
    uint16_t code = 0;
    const uint8_t number = static_cast<uint8_t>(n);
    const bool selected = lib->selectByNumber(number, &code) == number;
    if (!selected) ReportLibraryError(code);
    lib->close();
    return selected ? kStepDone : kStepFailed;
}

void ReportMissingPrinters(const UpgradePlan* plan, const SerialList* list, uint16_t count,
                           RunReport* report) {
    const PrinterChoice* choice = &plan->printers;
    for (int i = 0; i < choice->count; ++i) {
        bool listed = false;
        for (uint16_t n = 0; n < count && !listed; ++n) {
            listed = ChoiceItemMatches(choice, i, ListEntry(list, n)) != 0;
        }
        if (listed) continue;
        PlatformPrint("Error: The printer S/N = [%s] named in the settings is not connected.\n",
                      choice->given[i]);
        RecordMissingPrinter(report, i);
    }
}

int LeaveUnchosenPrinter(const UpgradePlan* plan, const SerialList* list, uint16_t n,
                         RunReport* report) {
    const uint8_t* serial = ListEntry(list, n);
    if (PrinterChosen(&plan->printers, serial)) return 0;
    char text[kSerialLength + 1];
    SerialText(serial, text);
    PlatformPrint("\nNo%d.  Printer S/N = [%s] is not named in the settings; left as it is.\n",
                  n + 1, text);
    RecordPrinterReached(report, n, serial);
    RecordPrinterEnd(report, n, kReportSkipped);
    return 1;
}

void SerialText(const uint8_t* serial, char (&text)[kSerialLength + 1]) {
    memset(text, 0, sizeof text);
    memcpy(text, serial, kSerialLength);
}

const uint8_t* ListEntry(const SerialList* list, uint16_t n) {
    return list->bytes + n * kSerialLength;
}

void PrintSerialLine(const SerialList* list, uint16_t n) {
    char text[kSerialLength + 1];
    SerialText(ListEntry(list, n), text);
    PlatformPrint("\nNo%d.  Printer S/N = [%s] \n\n", n + 1, text);
}
