// The readouts a printer's upgrade makes beside its images: the check of a printer that may be
// current already (SKIP_CURRENT) before any image, and the readout and check after them. The
// sequential run and the run side by side make them alike.
#ifndef QX40_STEPS_PRINTER_READBACK_H
#define QX40_STEPS_PRINTER_READBACK_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_report.h"
#include "settings/upgrade_plan.h"
#include "steps/step_result.h"

// A printer the run works on, as its steps need it.
typedef struct PrinterAtHand {
    const UpgradePlan* plan;
    const PrinterLibrary* lib;
    const PlatformClock* clock;
    RunReport* report;
    uint16_t n;             // its number, from 0
    const uint8_t* serial;  // the run's entry for it, 8 bytes
} PrinterAtHand;

// The readout of a printer that took its images, and the check of the versions it shows; a
// readout that fails does not end the run. `done` is what the printer is when all went well.
ReportPrinterOutcome ReadBackPrinter(const PrinterAtHand* printer, ReportPrinterOutcome done);

// Whether a printer that went through its image steps is read back: after a full set (every
// kind named and sent), or after a partial one that sent an image when versions are expected.
bool WantsReadBack(const UpgradePlan* plan, bool allSent, bool anySent);

// The end of a printer that is read back after its images: a full set gets the completion line
// first and is upgraded when all went well; a partial one is incomplete.
ReportPrinterOutcome CompletePrinter(const PrinterAtHand* printer, bool allSent);

// With SKIP_CURRENT, a printer that already shows every expected version is left alone: one
// readout group, printing nothing but a failure, before any image. Answers kStepDone with
// *current telling whether it is so; a readout that fails leaves the printer to be upgraded as
// without the key.
StepResult CheckCurrent(const PrinterAtHand* printer, bool* current);

#endif
