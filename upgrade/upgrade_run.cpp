#include "upgrade_run.h"

#include <stdio.h>
#include <string.h>

#include "error_text.h"
#include "firmware_info.h"
#include "image_transfer.h"
#include "interrupt_texts.h"
#include "printer_selection.h"
#include "rewrite_wait.h"
#include "run_report.h"

namespace {

enum { kCountdownStep = 500 };

struct ImageStepText {
    const char* announce;
    const char* finished;
    const char* notNamed;
};

const ImageStepText kStepTexts[kImageKindCount] = {
    {"Downloading USB file... [%s]\n", "Finished.%53s\n", "No usb downloadFile...\n"},
    {"Downloading MAIN file... [%s]\n", "Finished.%50s\n", "No main downloadFile...\n"},
    {"Downloading DSP file... [%s]\n", "Finished.%49s\n", "No dsp downloadFile...\n"},
    {"Downloading TABLE file... [%s]\n", "Finished.%51s\n", "No Table downloadFile...\n"},
};

// What one printer's image steps came to.
enum StepOutcome { kStepsEndRun, kStepsIncomplete, kStepsComplete };

// The open of the run's own groups. Answers 0, after no call at all when the run was
// interrupted, or after reporting a failed open and closing the library.
int OpenForRun(const PrinterLibrary* lib, const PlatformClock* clock) {
    if (RunInterrupted(clock)) return 0;
    uint16_t code = 0;
    if (lib->open(kOpenSelector, &code)) return 1;
    ReportLibraryError(code);
    lib->close();
    return 0;
}

// Lists the printers once. Answers 0 when the run is to end.
int EnumeratePrinters(const PrinterLibrary* lib, const PlatformClock* clock, SerialList* list,
                      uint16_t* count) {
    if (!OpenForRun(lib, clock)) return 0;
    memset(list, 0, sizeof *list);
    *count = LimitPrinterCount(lib->getPrinterList(list->bytes));
    printf("\nStart download.(Number of printers connected = %d)\n", *count);
    printf("\nDetected %d printer(s)\n", *count);
    printf("Start downloading...\n");
    lib->close();
    return 1;
}

// Selects printer n by its number and shows its serial from the enumeration. Answers 0 when
// the run is to end.
int AnnouncePrinter(const PrinterLibrary* lib, const PlatformClock* clock, const SerialList* list,
                    uint16_t n) {
    if (!OpenForRun(lib, clock)) return 0;
    uint16_t code = 0;
    const uint8_t number = static_cast<uint8_t>(n);
    if (lib->selectByNumber(number, &code) != number) {
        ReportLibraryError(code);
        lib->close();
        return 0;
    }
    char serial[kSerialLength + 1] = {};
    memcpy(serial, list->bytes + n * kSerialLength, kSerialLength);
    printf("\nNo%d.  Printer S/N = [%s] \n\n", n + 1, serial);
    lib->close();
    return 1;
}

// What the run holds while it lasts.
struct Run {
    const UpgradePlan* plan;
    const PrinterLibrary* lib;
    const PlatformClock* clock;
    RunReport* report;
    ImageBuffer buffer;  // the one image buffer of the run
    bool rewriting;      // an image was sent, and its countdown or wait is not over
};

// Sends one named image and waits for the printer to take it in. Answers 0 when the run is to
// end.
int RunImageStep(Run* run, uint16_t n, ImageKind kind) {
    printf(kStepTexts[kind].announce, PlanSlotConst(run->plan, kind)->path);
    // A step that ends the run at an interrupt, with no failure reported, did not fail.
    if (!DownloadImage(run->plan, kind, n, run->lib, run->clock, &run->buffer)) {
        if (FirstReportedFailure()->present) ReportStepFailed(run->report, n, kind);
        return 0;
    }
    printf(kStepTexts[kind].finished, "");
    ReportStepSent(run->report, n, kind);
    run->rewriting = true;
    if (kind == kImageUsb) {
        if (!RunUsbCountdown(run->plan->usbWaitTime, run->clock)) return 0;
    } else {
        // The image was sent whole: a failed rewrite is the step's error, the step stays sent.
        if (WaitForRewrite(n, run->lib, run->clock) != 0) {
            ReportPrinterFailure(run->report, n, ImageKindName(kind));
            return 0;
        }
        printf("\n\n");
    }
    run->rewriting = false;
    return 1;
}

StepOutcome RunImageSteps(Run* run, uint16_t n) {
    bool allSent = true;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (RunInterrupted(run->clock)) return kStepsEndRun;
        const ImageKind kind = static_cast<ImageKind>(k);
        if (!SlotNamesImage(PlanSlotConst(run->plan, kind))) {
            printf("%s", kStepTexts[k].notNamed);
            allSent = false;
            continue;
        }
        if (!RunImageStep(run, n, kind)) return kStepsEndRun;
    }
    return allSent ? kStepsComplete : kStepsIncomplete;
}

// The completion line and the readout of a printer that took every image.
int CompletePrinter(Run* run, uint16_t n) {
    printf("Completed firmware upgrade.\n");
    uint8_t record[kEngineInfoLength];
    if (ShowFirmwareInfo(n, run->lib, run->clock, record)) {
        ReportFirmware(run->report, n, record);
        return kReportUpgraded;
    }
    if (FirstReportedFailure()->present) {
        ReportPrinterFailure(run->report, n, "readout");
        return kReportUpgraded;  // the readout ran; the run goes on
    }
    return kReportPrinterInterrupted;
}

// How a printer whose steps ended the run came out: a reported failure, or else an interrupt.
int EndedPrinterOutcome() {
    return FirstReportedFailure()->present ? kReportPrinterFailed : kReportPrinterInterrupted;
}

// One printer, from its selection to its readout. Answers 0 when the run is to end.
int UpgradePrinter(Run* run, const SerialList* list, uint16_t n) {
    ForgetReportedFailure();
    ReportPrinterReached(run->report, n, list->bytes + n * kSerialLength);
    if (!AnnouncePrinter(run->lib, run->clock, list, n)) {
        ReportPrinterFailure(run->report, n, "selection");
        EndPrinterReport(run->report, n, EndedPrinterOutcome());
        return 0;
    }
    const StepOutcome outcome = RunImageSteps(run, n);
    if (outcome == kStepsEndRun) {
        EndPrinterReport(run->report, n, EndedPrinterOutcome());
        return 0;
    }
    const int result = outcome == kStepsComplete ? CompletePrinter(run, n) : kReportIncomplete;
    printf("\n");
    EndPrinterReport(run->report, n, result);
    return 1;
}

void ReportStop(bool rewriting) {
    printf("%s", kStoppedLine);
    if (rewriting) printf("%s", kStillRewritingLine);
}

}  // namespace

int RunUsbCountdown(uint32_t waitTime, const PlatformClock* clock) {
    const uint32_t start = clock->getTickCount();
    for (;;) {
        if (RunInterrupted(clock)) return 0;
        const uint32_t elapsed = clock->getTickCount() - start;
        if (elapsed > waitTime) break;
        const uint32_t remaining = (waitTime - elapsed) / 1000u;
        printf("Waiting for the printer to finish rewriting firmware.  ");
        printf("Remaining %d sec.  \r", static_cast<int>(remaining));
        clock->sleep(kCountdownStep);
        if (remaining == 0) break;
    }
    // A countdown cut short by an interrupt in its last sleep is not over.
    if (RunInterrupted(clock)) return 0;
    printf("\n\n");
    return 1;
}

void RunUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                RunReport* report) {
    Run run = {plan, lib, clock, report, {nullptr, 0}, false};
    SerialList list;
    uint16_t count = 0;
    bool ended = true;  // by a failure, or by an interrupt
    if (EnumeratePrinters(lib, clock, &list, &count)) {
        ReportPrinterList(report, count);
        ended = false;
        for (uint16_t n = 0; n < count && !ended; ++n) {
            ended = RunInterrupted(clock) || !UpgradePrinter(&run, &list, n);
        }
    }
    ReleaseImageBuffer(&run.buffer);
    // No closing pause after an interrupt: whoever interrupted wants the tool to end.
    if (RunInterrupted(clock)) {
        EndRunReport(report, kRunInterrupted);
        ReportStop(run.rewriting);
        return;
    }
    EndRunReport(report, ended ? kRunFailed : kRunCompleted);
    clock->sleep(plan->dispWaitTime);
}

void UpgradeAllPrinters(const UpgradePlan* plan, RunReport* report) {
    const PlatformClock clock = PlatformSystemClock();
    BoundLibrary bound;
    if (!BindPrinterLibrary(&bound)) {
        EndRunReport(report, RunInterrupted(&clock) ? kRunInterrupted : kRunFailed);
        if (!RunInterrupted(&clock)) clock.sleep(plan->dispWaitTime);
        return;
    }
    RunUpgrade(plan, &bound.operations, &clock, report);
    UnbindPrinterLibrary(&bound);
}

void WatchInterrupts(void) {
    PlatformSetInterruptNotice(kInterruptNotice);
    PlatformWatchInterrupts();
}
