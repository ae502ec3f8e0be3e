// The readouts a printer's upgrade makes beside its images: the check of a printer that may be
// current already (SKIP_CURRENT) before any image, and the readout and check after them.
#ifndef QX40_STEPS_PRINTER_READBACK_H
#define QX40_STEPS_PRINTER_READBACK_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "settings/upgrade_plan.h"
#include "steps/step_result.h"

// A printer a step works on, and what the step needs to reach it.
typedef struct PrinterAtHand {
    const UpgradePlan* plan;
    const PrinterLibrary* lib;
    const PlatformClock* clock;
    const PrinterSerial* serial;  // the run's entry for it
} PrinterAtHand;

// Whether a printer that goes through its image steps is read back after them: after a full set
// (every kind named), or after a partial one that names an image when versions are expected.
bool WantsReadBack(const UpgradePlan* plan, bool allNamed, bool anyNamed);

// The readout after the images: the completion line first after a full set, the four programs,
// then, with expected versions, their check. Answers as ShowFirmwareInfo; after kStepDone
// `record` (kEngineInfoLength bytes) holds what the printer showed and *verified whether it
// shows every expected version (1 when none is expected).
StepResult ReadBackPrinter(const PrinterAtHand* printer, bool fullSet, uint8_t* record,
                           int* verified);

// With SKIP_CURRENT, a printer that already shows every expected version is left alone: one
// readout group, printing nothing but a failure, before any image. Answers kStepDone with
// *current telling whether it is so, and *read whether `record` holds what it showed; a readout
// that fails leaves the printer to be upgraded as without the key.
StepResult CheckCurrent(const PrinterAtHand* printer, int* current, int* read, uint8_t* record);

#endif
