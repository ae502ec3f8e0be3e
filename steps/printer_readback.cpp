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
    if (read == kStepDone && AnyVersionExpected(&printer->plan->versions)) {
        *verified = VerifyExpectedVersions(printer->plan, record);
    }
    return read;
}

StepResult ReadVersionsBeforeImages(const PrinterAtHand* printer, uint8_t* record) {
    const StepResult read = ReadEngineInfo(printer->serial, printer->lib, printer->clock, record);
    if (read == kStepFailed) ForgetReportedFailure();  // not the printer's failure
    return read;
}

void PrintLeftCurrent(void) {
    PlatformPrint("The printer already shows every expected version; left as it is.\n");
}
