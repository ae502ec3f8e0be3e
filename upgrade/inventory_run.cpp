#include "upgrade/inventory_run.h"

#include "record/run_summary.h"
#include "steps/firmware_check.h"
#include "steps/firmware_info.h"
#include "steps/interrupt_texts.h"
#include "steps/printer_listing.h"
#include "steps/printer_selection.h"

namespace {

// Listed, or with expected versions current or not.
ReportPrinterOutcome InventoryOutcome(const UpgradePlan* plan, uint16_t n, const uint8_t* record,
                                      RunReport* report) {
    if (!AnyVersionExpected(&plan->versions)) return kReportListed;
    if (VerifyExpectedVersions(plan, record)) return kReportCurrent;
    RecordPrinterFailure(report, n, "check");
    return kReportMismatch;
}

// One printer's serial line and programs. Answers 0 when an interrupt ends the inventory.
int ListPrinter(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                const SerialList* list, uint16_t n, RunReport* report) {
    if (LeaveUnchosenPrinter(plan, list, n, report)) return 1;
    const uint8_t* serial = ListEntry(list, n);
    RecordPrinterReached(report, n, serial);
    PrintSerialLine(list, n);
    uint8_t record[kEngineInfoLength];
    switch (ReadEngineInfo(serial, lib, clock, record)) {
        case kStepDone:
            PrintProgramBlocks(record);
            RecordFirmware(report, n, record);
            RecordPrinterEnd(report, n, InventoryOutcome(plan, n, record, report));
            return 1;
        case kStepFailed:
            RecordPrinterFailure(report, n, "readout");
            RecordPrinterEnd(report, n, kReportPrinterFailed);
            return 1;
        default:
            RecordPrinterEnd(report, n, kReportPrinterInterrupted);
            return 0;
    }
}

}  // namespace

void RunInventory(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                  RunReport* report) {
    SerialList list;
    uint16_t count = 0;
    const StepResult listed = ListPrinters(lib, clock, &list, &count, report);
    if (listed == kStepDone) {
        RecordPrinterList(report, &list, count);
        PlatformPrint("\nDetected %d printer(s)\n", count);
        ReportMissingPrinters(plan, &list, count, report);
        for (uint16_t n = 0; n < count && !RunInterrupted(clock); ++n) {
            if (!ListPrinter(plan, lib, clock, &list, n, report)) break;
        }
    }
    if (RunInterrupted(clock)) {
        FinishRun(report, kRunInterrupted);
        PlatformPrint("%s", kInventoryStoppedLine);
        return;
    }
    FinishRun(report, listed == kStepDone ? kRunCompleted : kRunFailed);
}

void ListAllPrinters(const UpgradePlan* plan, const BoundLibrary* bound, RunReport* report) {
    const PlatformClock clock = PlatformSystemClock();
    if (!AcceptBinding(bound, report)) {
        FinishRun(report, RunInterrupted(&clock) ? kRunInterrupted : kRunFailed);
        return;
    }
    RunInventory(plan, &bound->operations, &clock, report);
}
