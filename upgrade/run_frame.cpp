#include "upgrade/run_frame.h"

#include <string.h>

#include "record/run_summary.h"
#include "steps/error_text.h"
#include "steps/interrupt_texts.h"
#include "steps/printer_listing.h"
#include "upgrade/printer_plan.h"

void BeginRunContext(RunContext* run, const UpgradePlan* plan, const PrinterLibrary* lib,
                     const PlatformClock* clock, RunRecord* record) {
    run->plan = plan;
    run->lib = lib;
    run->clock = clock;
    run->record = record;
    memset(&run->list, 0, sizeof run->list);
    run->count = 0;
}

int AcceptBinding(const UpgradePlan* plan, const BoundLibrary* bound, const PlatformClock* clock,
                  RunRecord* record) {
    if (bound->handle != nullptr) {
        RecordLibraryBound(record, bound);
        return 1;
    }
    PrintOwnFailure("%s", bound->failure);
    RecordRunError(record);
    RunContext run;
    BeginRunContext(&run, plan, &bound->operations, clock, record);
    EndRun(&run, kRunFailed, nullptr, 0);
    return 0;
}

StepResult ListRunPrinters(RunContext* run) {
    const StepResult listed = ListPrinters(run->lib, run->clock, &run->list, &run->count);
    if (listed == kStepFailed) RecordRunError(run->record);
    if (listed != kStepDone) return listed;
    // An inventory and a plan flash nothing: they count their printers once, and start no
    // download.
    const int inventory = run->plan->inventory || run->plan->preview;
    RecordPrinterList(run->record, &run->list, run->count);
    PrintPrinterCount(run->count, inventory);
    // A printer that an earlier run left in the middle of an image is named whatever the
    // settings choose: it is connected, and may be half-written.
    for (uint16_t n = 0; n < run->count; ++n) {
        char warning[512];
        if (RecordUnfinishedSteps(run->record, ListEntry(&run->list, n),
                                  RewritesHalfWrittenKind(run, n), warning, sizeof warning)) {
            PlatformPrint("Warning: %s\n", warning);
        }
    }
    const PrinterChoice* choice = &run->plan->printers;
    for (int i = 0; i < choice->count; ++i) {
        if (ChoiceItemListed(choice, i, &run->list, run->count)) continue;
        PrintNotConnected(choice->given[i]);
        RecordMissingPrinter(run->record, i);
    }
    if (!inventory) PrintStartDownloading();
    return kStepDone;
}

void EndRun(const RunContext* run, ReportRunOutcome ended, const char* const* rewriting,
            int rewritingCount) {
    const bool interrupted = RunInterrupted(run->clock) != 0;
    RecordRunEnd(run->record, interrupted ? kRunInterrupted : ended);
    PrintRunSummary(RecordedReport(run->record));
    if (interrupted) {
        // No closing pause after an interrupt: whoever interrupted wants the tool to end.
        const UpgradePlan* plan = run->plan;
        PlatformPrint("%s", plan->inventory ? kInventoryStoppedLine
                            : plan->preview ? kPlanStoppedLine
                                            : kStoppedLine);
        for (int i = 0; i < rewritingCount; ++i) {
            PlatformPrint("%s%s", rewriting[i], kStillRewritingText);
        }
        return;
    }
    if (!run->plan->inventory && !run->plan->preview) run->clock->sleep(run->plan->dispWaitTime);
}
