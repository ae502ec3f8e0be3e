/*
 * Fills the caller's record from the printer, before any image to see whether it is current
 * already or after the images to check the result, and compares it with the plan only when the
 * readout ended in kStepDone.
 */
#include "steps/printer_readback.h"

#include "steps/error_text.h"
#include "steps/firmware_check.h"
#include "steps/firmware_info.h"

bool WantsReadBack(const UpgradePlan* plan, bool allNamed, bool anyNamed) {
    return allNamed || (anyNamed && AnyVersionExpected(&plan->versions));
}

StepResult ReadBackPrinter(const PrinterAtHand* printer, bool fullSet, uint8_t* record,
                           int* verified) {
    *verified = 1;
    if (fullSet) PlatformPrint("Completed firmware upgrade.\n");
    const StepResult read = ShowFirmwareInfo(printer->serial, printer->lib, printer->clock, record);
    // After a failed or interrupted readout *verified is still 1, so it tells something only
    // beside kStepDone.
    if (read == kStepDone && AnyVersionExpected(&printer->plan->versions)) {
        *verified = VerifyExpectedVersions(printer->plan, record);
    }
    return read;
}

StepResult CheckCurrent(const PrinterAtHand* printer, int* current, int* read, uint8_t* record) {
    *current = 0;
    *read = 0;
    const StepResult answer = ReadEngineInfo(printer->serial, printer->lib, printer->clock, record);
    if (answer == kStepInterrupted) return answer;
    // A failed readout is answered as kStepDone with *read at 0; only an interrupt is passed on.
    if (answer == kStepFailed) {
        ForgetReportedFailure();  // not the printer's failure: its upgrade goes on
        return kStepDone;
    }
    *read = 1;
    *current = ShowsEveryExpectedVersion(printer->plan, record);
    if (*current) {
        PlatformPrint("The printer already shows every expected version; left as it is.\n");
    }
    return kStepDone;
}
