// What every run holds and does around its printers: the settings, the library, the clock and
// the record it goes by; the library it was given; the printers listed once at its start; and
// its end. The run one after another, the run side by side and the inventory begin and end here
// alike.
#ifndef QX40_UPGRADE_RUN_FRAME_H
#define QX40_UPGRADE_RUN_FRAME_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"
#include "steps/step_result.h"

typedef struct RunContext {
    const UpgradePlan* plan;
    const PrinterLibrary* lib;
    const PlatformClock* clock;
    RunRecord* record;  // or null
    SerialList list;    // the one listing: the serial each step finds its printer by
    uint16_t count;     // the printers listed
} RunContext;

// A context for `plan` over `lib`, its list empty.
void BeginRunContext(RunContext* run, const UpgradePlan* plan, const PrinterLibrary* lib,
                     const PlatformClock* clock, RunRecord* record);

// The printer library start-up bound for a run of `plan`: records where it came from, and the
// run's start in its history, and answers 1; or, when it could not be bound, prints the error
// line, records the run's own error, ends the run as failed (EndRun) and answers 0.
int AcceptBinding(const UpgradePlan* plan, const BoundLibrary* bound, const PlatformClock* clock,
                  RunRecord* record);

// Lists the printers once and records them, says how many there are and which printers the
// settings name that are not among them, and, for an upgrade, "Start downloading...". A failed
// open of the listing is the run's own error. Anything but kStepDone ends the run.
StepResult ListRunPrinters(RunContext* run);

// The end of every run: its record closed and summed up. After an interrupt the stop is said and
// each printer that may still be rewriting is named (`rewriting` holds their names as the run
// names them); otherwise an upgrade takes its closing pause. `ended` is what the run came to
// when it was not interrupted: gone through to its end, or ended by a failure.
void EndRun(const RunContext* run, ReportRunOutcome ended, const char* const* rewriting,
            int rewritingCount);

#endif
