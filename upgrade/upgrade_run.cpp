#include "upgrade/upgrade_run.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "record/run_report.h"
#include "record/run_summary.h"
#include "steps/error_text.h"
#include "steps/firmware_check.h"
#include "steps/firmware_info.h"
#include "steps/image_transfer.h"
#include "steps/interrupt_texts.h"
#include "steps/printer_listing.h"
#include "steps/printer_readback.h"
#include "steps/printer_selection.h"
#include "steps/rewrite_wait.h"
#include "upgrade/parallel_run.h"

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

// Selects printer n by its number and shows its serial from the enumeration. Anything but
// kStepDone ends the run.
StepResult AnnouncePrinter(const PrinterLibrary* lib, const PlatformClock* clock,
                           const SerialList* list, uint16_t n) {
    const StepResult selected = SelectByNumber(lib, clock, n);
    if (selected == kStepDone) PrintSerialLine(list, n);
    return selected;
}

// What the run holds while it lasts.
struct Run {
    const UpgradePlan* plan;
    const SerialList* list;  // the enumeration: the serial each step looks its printer up by
    const PrinterLibrary* lib;
    const PlatformClock* clock;
    RunReport* report;
    ImageBuffer buffer;  // the one image buffer of the run
    bool rewriting;      // an image was sent, and its countdown or wait is not over
};

// Sends one named image and waits for the printer to take it in. Anything but kStepDone ends
// the run.
StepResult SendAndWait(Run* run, uint16_t n, ImageKind kind);

// One image step, with its times in the report.
StepResult RunImageStep(Run* run, uint16_t n, ImageKind kind) {
    RecordStepStarted(run->report, n, kind);
    const StepResult step = SendAndWait(run, n, kind);
    RecordStepEnded(run->report, n, kind);
    return step;
}

StepResult SendAndWait(Run* run, uint16_t n, ImageKind kind) {
    PlatformPrint(kImageStepLines[kind].announce, PlanSlotConst(run->plan, kind)->path);
    const uint8_t* serial = ListEntry(run->list, n);
    const StepResult sent =
        DownloadImage(run->plan, kind, serial, run->lib, run->clock, &run->buffer);
    if (sent != kStepDone) {
        if (sent == kStepFailed) RecordStepFailed(run->report, n, kind);
        return sent;
    }
    PlatformPrint(kImageStepLines[kind].finished, "");
    RecordStepSent(run->report, n, kind);
    run->rewriting = true;
    if (kind == kImageUsb) {
        if (!RunUsbCountdown(run->plan->usbWaitTime, run->clock)) return kStepInterrupted;
    } else {
        // The image was sent whole: a failed rewrite is the step's error, the step stays sent.
        const StepResult waited =
            WaitForRewrite(serial, kind, run->lib, run->clock, run->plan->waitLimit);
        if (waited != kStepDone) {
            if (waited == kStepFailed) RecordPrinterFailure(run->report, n, ImageKindName(kind));
            return waited;
        }
        PlatformPrint("\n\n");
    }
    run->rewriting = false;
    return kStepDone;
}

// A printer's image steps, in step order. Answers kStepDone with *allSent telling whether every
// kind was named and sent and *anySent whether one was; anything else ends the run.
StepResult RunImageSteps(Run* run, uint16_t n, bool* allSent, bool* anySent) {
    *allSent = true;
    *anySent = false;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (RunInterrupted(run->clock)) return kStepInterrupted;
        const ImageKind kind = static_cast<ImageKind>(k);
        if (!SlotNamesImage(PlanSlotConst(run->plan, kind))) {
            PlatformPrint("%s", kImageStepLines[k].notNamed);
            *allSent = false;
            continue;
        }
        const StepResult step = RunImageStep(run, n, kind);
        if (step != kStepDone) return step;
        *anySent = true;
    }
    return kStepDone;
}

// The printer n as its readouts need it.
PrinterAtHand AtHand(const Run* run, uint16_t n) {
    return PrinterAtHand{run->plan, run->lib, run->clock, run->report, n, ListEntry(run->list, n)};
}

ReportPrinterOutcome EndedPrinterOutcome(StepResult result) {
    return result == kStepFailed ? kReportPrinterFailed : kReportPrinterInterrupted;
}

// One printer, from its selection to its readout. Answers 0 when the run is to end.
int UpgradePrinter(Run* run, uint16_t n) {
    const SerialList* list = run->list;
    if (LeaveUnchosenPrinter(run->plan, list, n, run->report)) return 1;
    RecordPrinterReached(run->report, n, ListEntry(list, n));
    const StepResult announced = AnnouncePrinter(run->lib, run->clock, list, n);
    if (announced != kStepDone) {
        if (announced == kStepFailed) RecordPrinterFailure(run->report, n, "selection");
        RecordPrinterEnd(run->report, n, EndedPrinterOutcome(announced));
        return 0;
    }
    bool current = false;
    const PrinterAtHand printer = AtHand(run, n);
    if (CheckCurrent(&printer, &current) != kStepDone) {
        RecordPrinterEnd(run->report, n, kReportPrinterInterrupted);
        return 0;
    }
    bool allSent = false;
    bool anySent = false;
    const StepResult steps = current ? kStepDone : RunImageSteps(run, n, &allSent, &anySent);
    if (steps != kStepDone) {
        RecordPrinterEnd(run->report, n, EndedPrinterOutcome(steps));
        return 0;
    }
    ReportPrinterOutcome outcome = kReportCurrent;
    if (!current) {
        outcome = WantsReadBack(run->plan, allSent, anySent) ? CompletePrinter(&printer, allSent)
                                                             : kReportIncomplete;
    }
    PlatformPrint("\n");
    RecordPrinterEnd(run->report, n, outcome);
    return 1;
}

void ReportStop(bool rewriting) {
    PlatformPrint("%s", kStoppedLine);
    if (rewriting) PlatformPrint("%s", kStillRewritingLine);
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
                RunReport* report) {
    SerialList list;
    Run run = {plan, &list, lib, clock, report, {nullptr, 0}, false};
    uint16_t count = 0;
    bool ended = true;  // by a failure, or by an interrupt
    if (EnumeratePrinters(plan, lib, clock, &list, &count, report) == kStepDone) {
        ended = false;
        for (uint16_t n = 0; n < count && !ended; ++n) {
            ended = RunInterrupted(clock) || !UpgradePrinter(&run, n);
        }
    }
    ReleaseImageBuffer(&run.buffer);
    // No closing pause after an interrupt: whoever interrupted wants the tool to end.
    if (RunInterrupted(clock)) {
        FinishRun(report, kRunInterrupted);
        ReportStop(run.rewriting);
        return;
    }
    FinishRun(report, ended ? kRunFailed : kRunCompleted);
    clock->sleep(plan->dispWaitTime);
}

void UpgradeAllPrinters(const UpgradePlan* plan, const BoundLibrary* bound, RunReport* report) {
    const PlatformClock clock = PlatformSystemClock();
    if (!AcceptBinding(bound, report)) {
        FinishRun(report, RunInterrupted(&clock) ? kRunInterrupted : kRunFailed);
        if (!RunInterrupted(&clock)) clock.sleep(plan->dispWaitTime);
        return;
    }
    if (plan->parallel) {
        RunParallelUpgrade(plan, &bound->operations, &clock, report);
    } else {
        RunUpgrade(plan, &bound->operations, &clock, report);
    }
}

void WatchInterrupts(void) {
    PlatformSetInterruptNotice(kInterruptNotice);
    PlatformWatchInterrupts();
}
