#include "upgrade/upgrade_run.h"

#include <stdio.h>
#include <string.h>

#include "steps/error_text.h"
#include "steps/image_transfer.h"
#include "steps/interrupt_texts.h"
#include "steps/printer_listing.h"
#include "steps/printer_selection.h"
#include "steps/rewrite_wait.h"
#include "upgrade/parallel_run.h"
#include "upgrade/printer_plan.h"
#include "upgrade/run_frame.h"

namespace {

enum { kCountdownStep = 500 };

struct ImageStepText {
    const char* announce;
    const char* finished;
    const char* notNamed;
};

const ImageStepText kImageStepLines[kImageKindCount] = {
    {"Downloading USB file... [%s]\n", "Finished.%53s\n", "No usb downloadFile...\n"},
    {"Downloading MAIN file... [%s]\n", "Finished.%50s\n", "No main downloadFile...\n"},
    {"Downloading DSP file... [%s]\n", "Finished.%49s\n", "No dsp downloadFile...\n"},
    {"Downloading TABLE file... [%s]\n", "Finished.%51s\n", "No Table downloadFile...\n"},
};

// What the run one after another holds while it lasts, beside its context.
struct Run {
    RunContext context;
    ImageBuffer buffer;  // every image of the run goes through this one buffer
};

// The run's selection of the printer by its number, then its serial line.
StepResult Select(const Run* run, const PrinterPlan* printer) {
    const RunContext* c = &run->context;
    const StepResult selected = SelectByNumber(c->lib, c->clock, printer->n);
    if (selected == kStepDone) PrintSerialLine(&c->list, printer->n);
    return selected;
}

StepResult Transfer(Run* run, const PrinterPlan* printer, ImageKind kind) {
    const RunContext* c = &run->context;
    PlatformPrint(kImageStepLines[kind].announce, PlanSlotConst(c->plan, kind)->path);
    const StepResult sent =
        DownloadImage(c->plan, kind, printer->serial, c->lib, c->clock, &run->buffer);
    if (sent == kStepDone) PlatformPrint(kImageStepLines[kind].finished, "");
    return sent;
}

StepResult Wait(const Run* run, const PrinterPlan* printer, ImageKind kind) {
    const RunContext* c = &run->context;
    const StepResult waited =
        WaitForRewrite(printer->serial, kind, c->lib, c->clock, c->plan->waitLimit);
    if (waited == kStepDone) PlatformPrint("\n\n");
    return waited;
}

// Carries out the printer's step under way, each to its end.
void RunStep(Run* run, PrinterPlan* printer) {
    const RunContext* c = &run->context;
    const PlanStep step = CurrentStep(printer);
    if (step.what == kPlanVersionCheck) {
        RunVersionCheck(printer, c);
        return;
    }
    if (step.what == kPlanReadBack) {
        RunReadBack(printer, c);
        return;
    }
    // An image step begins only when no interrupt has come.
    const bool imageStep = step.what == kPlanNotNamed || step.what == kPlanTransfer;
    if (imageStep && RunInterrupted(c->clock)) {
        EndStep(printer, c, kStepInterrupted);
        return;
    }
    BeginStep(printer, c);
    StepResult result = kStepDone;
    switch (step.what) {
        case kPlanSelection:
            result = Select(run, printer);
            break;
        case kPlanNotNamed:
            PlatformPrint("%s", kImageStepLines[step.kind].notNamed);
            break;
        case kPlanTransfer:
            result = Transfer(run, printer, step.kind);
            break;
        case kPlanCountdown:
            result = RunUsbCountdown(c->plan->usbWaitTime, c->clock) ? kStepDone : kStepInterrupted;
            break;
        default:
            result = Wait(run, printer, step.kind);
            break;
    }
    EndStep(printer, c, result);
}

// One printer, from its selection to its readout. Answers 0 when the run is to end, with
// *rewriting telling whether the printer may still be rewriting its flash.
int UpgradePrinter(Run* run, uint16_t n, bool* rewriting) {
    const RunContext* c = &run->context;
    if (SetAsidePrinter(c, n)) return 1;
    PrinterPlan printer;
    // Every printer that is done with ends with an empty line, but one that ends the run.
    PlanPrinter(&printer, c, n, "\n");
    PrinterName(&c->list, n, printer.name, sizeof printer.name);
    while (!PrinterFinished(&printer)) RunStep(run, &printer);
    *rewriting = printer.rewriting != 0;
    return printer.endedEarly ? 0 : 1;
}

}  // namespace

int RunUsbCountdown(uint32_t waitTime, const PlatformClock* clock) {
    const uint32_t start = clock->getTickCount();
    for (;;) {
        if (RunInterrupted(clock)) return 0;
        const uint32_t elapsed = clock->getTickCount() - start;
        if (elapsed > waitTime) break;
        const uint32_t remaining = (waitTime - elapsed) / 1000u;
        PlatformPrint("Waiting for the printer to finish rewriting firmware.  ");
        PlatformPrint("Remaining %d sec.  \r", static_cast<int>(remaining));
        clock->sleep(kCountdownStep);
        if (remaining == 0) break;
    }
    // A countdown cut short by an interrupt in its last sleep is not over.
    if (RunInterrupted(clock)) return 0;
    PlatformPrint("\n\n");
    return 1;
}

void RunUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                RunRecord* record) {
    Run run;
    BeginRunContext(&run.context, plan, lib, clock, record);
    run.buffer = ImageBuffer{nullptr, 0};
    bool ended = true;  // by a failure, or by an interrupt
    bool rewriting = false;
    if (ListRunPrinters(&run.context) == kStepDone) {
        ended = false;
        for (uint16_t n = 0; n < run.context.count && !ended; ++n) {
            ended = RunInterrupted(clock) || !UpgradePrinter(&run, n, &rewriting);
        }
    }
    ReleaseImageBuffer(&run.buffer);
    const char* const thePrinter[] = {"The printer "};
    EndRun(&run.context, ended ? kRunFailed : kRunCompleted, thePrinter, rewriting ? 1 : 0);
}

void UpgradeAllPrinters(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record) {
    const PlatformClock clock = PlatformSystemClock();
    if (!AcceptBinding(plan, bound, &clock, record)) return;
    if (plan->parallel) {
        RunParallelUpgrade(plan, &bound->operations, &clock, record);
    } else {
        RunUpgrade(plan, &bound->operations, &clock, record);
    }
}

void WatchInterrupts(void) {
    PlatformSetInterruptNotice(kInterruptNotice);
    PlatformWatchInterrupts();
}
