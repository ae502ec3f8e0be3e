// The wait while a printer rewrites its flash after a MAIN, DSP or TABLE image.
#ifndef QX40_STEPS_REWRITE_WAIT_H
#define QX40_STEPS_REWRITE_WAIT_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "steps/step_result.h"

// The class of one printer status.
enum StatusClass { kStatusFailed = -1, kStatusWaiting = 0, kStatusDone = 1 };

// The class of a status code, after folding its ranges onto their lower bounds.
int ClassifyStatusCode(LibraryCode status);

// One status query of the selected printer, classified; the status goes to *status. A query
// that fails delivers no status (*status is 0) and counts as Waiting, after a pause of about
// 100 ms on `clock`.
int ClassifyPrinterStatus(const PrinterLibrary* lib, const PlatformClock* clock,
                          LibraryCode* status);

// 1 when a wait with a limit of `limitSeconds` (0: none), begun at the tick count `start`, is over
// at `now`: more than that has passed, told with wrap-safe tick arithmetic; a limit past about
// 46 days is taken as that.
int WaitLimitOver(uint32_t limitSeconds, uint32_t start, uint32_t now);

// The line of a wait that outlasted its limit, with the status the printer last answered in
// that wait (the report keeps the code beside the line), or that it answered none.
void PrintLimitOver(uint32_t limitSeconds, LibraryCode lastStatus);

// The line of a rewrite that ended on a status of class Failed: the printer's own answer, so the
// report keeps the code's text; the console names the status and the image `kind`.
void PrintFailedRewrite(LibraryCode status, ImageKind kind);

// One status cycle of the selected printer, the wait's two queries: kStatusDone, kStatusFailed
// (after PrintFailedRewrite for `kind`) or kStatusWaiting. *lastStatus takes each status the
// printer answered.
int RunStatusCycle(const PrinterLibrary* lib, const PlatformClock* clock, ImageKind kind,
                   LibraryCode* lastStatus);

// Finds the printer `serial` again and polls its status until it is Done (answers
// kStepDone) or Failed (answers kStepFailed after a line that names the status and `kind`, the
// image the printer was taking in: the wait's own waiting line would otherwise be the last word).
// A failed open or selection is reported and answers kStepFailed; an interrupt ends the wait at
// the next cycle with kStepInterrupted. With a limit of `limitSeconds` (0: none), a wait that has
// not ended within it is reported with the status the printer last answered, and answers
// kStepFailed; the time is told with the same wrap-safe tick arithmetic as the countdown. Each
// failed query is followed by a pause of about 100 ms on `clock`.
StepResult WaitForRewrite(const PrinterSerial* serial, ImageKind kind, const PrinterLibrary* lib,
                          const PlatformClock* clock, uint32_t limitSeconds);

#endif
