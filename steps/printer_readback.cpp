#include "steps/printer_readback.h"

#include "steps/error_text.h"
#include "steps/firmware_check.h"
#include "steps/firmware_info.h"

ReportPrinterOutcome ReadBackPrinter(const PrinterAtHand* printer, ReportPrinterOutcome done) {
    uint8_t record[kEngineInfoLength];
    const bool checked = AnyVersionExpected(&printer->plan->versions) != 0;
    switch (ShowFirmwareInfo(printer->serial, printer->lib, printer->clock, record)) {
        case kStepDone:
            RecordFirmware(printer->report, printer->n, record);
            if (!checked || VerifyExpectedVersions(printer->plan, record)) return done;
            RecordPrinterFailure(printer->report, printer->n, "check");
            return kReportMismatch;  // as after a failed readout, the run goes on
        case kStepFailed:
            RecordPrinterFailure(printer->report, printer->n, "readout");
            // The readout ran; the run goes on. With expected versions nothing proves them.
            return checked ? kReportUnverified : done;
        default:
            return kReportPrinterInterrupted;
    }
}

bool WantsReadBack(const UpgradePlan* plan, bool allSent, bool anySent) {
    return allSent || (anySent && AnyVersionExpected(&plan->versions));
}

ReportPrinterOutcome CompletePrinter(const PrinterAtHand* printer, bool allSent) {
    if (allSent) PlatformPrint("Completed firmware upgrade.\n");
    return ReadBackPrinter(printer, allSent ? kReportUpgraded : kReportIncomplete);
}

StepResult CheckCurrent(const PrinterAtHand* printer, bool* current) {
    *current = false;
    if (!printer->plan->versions.skipCurrent) return kStepDone;
    uint8_t record[kEngineInfoLength];
    const StepResult read = ReadEngineInfo(printer->serial, printer->lib, printer->clock, record);
    if (read == kStepInterrupted) return read;
    if (read == kStepFailed) {
        ForgetReportedFailure();  // not the printer's failure: its upgrade goes on
        return kStepDone;
    }
    *current = ShowsEveryExpectedVersion(printer->plan, record) != 0;
    if (*current) {
        PlatformPrint("The printer already shows every expected version; left as it is.\n");
        RecordFirmware(printer->report, printer->n, record);
    }
    return kStepDone;
}
