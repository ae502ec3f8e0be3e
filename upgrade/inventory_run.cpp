/*
 * Begins a run context, lists the printers once, then takes them in list order, printing and
 * recording each one's programs before the next is read. The run context carries the plan,
 * library, clock and record between the steps. A failed readout costs only that printer its
 * result, while an interrupt stops the loop.
 */
#include "upgrade/inventory_run.h"

#include "steps/firmware_check.h"
#include "steps/firmware_info.h"
#include "steps/printer_listing.h"
#include "upgrade/printer_plan.h"
#include "upgrade/run_frame.h"

namespace {

// One printer's serial line and programs, and with expected versions their check, as the
// readout after an upgrade checks them. Answers 0 when an interrupt ends the inventory.
int ReadPrinterPrograms(const RunContext* run, uint16_t n) {
    // A printer set aside answers 1, so the loop goes on to the next.
    if (SetAsidePrinter(run, n)) return 1;
    const PrinterSerial* serial = ListEntry(&run->list, n);
    RecordPrinterReached(run->record, n, serial);
    PrintSerialLine(&run->list, n);
    uint8_t record[kEngineInfoLength];
    switch (ReadEngineInfo(serial, run->lib, run->clock, record)) {
        case kStepDone: {
            PrintProgramBlocks(record);
            const bool checked = AnyVersionExpected(&run->plan->versions) != 0;
            // With no version expected there is nothing to compare: verified stays 1 and the
            // printer is reported as listed, not current.
            const int verified = checked ? VerifyExpectedVersions(run->plan, record) : 1;
            RecordPrinterEnd(run->record, n,
                             RecordCheckedFirmware(run, n, record, verified,
                                                   checked ? kReportCurrent : kReportListed));
            return 1;
        }
        case kStepFailed:
            RecordPrinterFailure(run->record, n, "readout");
            RecordPrinterEnd(run->record, n, kReportPrinterFailed);
            return 1;
        // Any other answer ends the inventory; later printers are not read.
        default:
            RecordPrinterEnd(run->record, n, kReportPrinterInterrupted);
            return 0;
    }
}

}  // namespace

void RunInventory(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                  RunRecord* record) {
    RunContext run;
    BeginRunContext(&run, plan, lib, clock, record);
    const StepResult listed = ListRunPrinters(&run);
    if (listed == kStepDone) {
        for (uint16_t n = 0; n < run.count && !RunInterrupted(clock); ++n) {
            if (!ReadPrinterPrograms(&run, n)) break;
        }
    }
    // Only the listing decides this outcome: one failed readout among three printers still gives
    // kRunCompleted.
    EndRun(&run, listed == kStepDone ? kRunCompleted : kRunFailed, nullptr, 0);
}

void TakeInventory(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record) {
    const PlatformClock clock = PlatformSystemClock();
    if (!AcceptBinding(plan, bound, &clock, record)) return;
    RunInventory(plan, &bound->operations, &clock, record);
}
