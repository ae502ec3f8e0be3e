#include "upgrade_run.h"

#include <stdio.h>
#include <string.h>

#include "error_text.h"
#include "firmware_info.h"
#include "image_transfer.h"
#include "interrupt_texts.h"
#include "printer_selection.h"
#include "rewrite_wait.h"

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

// Lists the printers once. Answers 0 when the run is to end.
int EnumeratePrinters(const PrinterLibrary* lib, const PlatformClock* clock, SerialList* list,
                      uint16_t* count) {
    if (RunInterrupted(clock)) return 0;
    uint16_t code = 0;
    if (!lib->open(kOpenSelector, &code)) {
        ReportLibraryError(code);
        lib->close();
        return 0;
    }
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
    if (RunInterrupted(clock)) return 0;
    uint16_t code = 0;
    if (!lib->open(kOpenSelector, &code)) {
        ReportLibraryError(code);
        lib->close();
        return 0;
    }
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

// The image steps of printer n. *rewriting is left true when the run ends after an image was
// sent but before its countdown or wait was over: the printer may still be writing its flash.
StepOutcome RunImageSteps(const UpgradePlan* plan, const PrinterLibrary* lib,
                          const PlatformClock* clock, uint16_t n, ImageBuffer* buffer,
                          bool* rewriting) {
    bool allSent = true;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (RunInterrupted(clock)) return kStepsEndRun;
        const ImageKind kind = static_cast<ImageKind>(k);
        const ImageSlot* slot = PlanSlotConst(plan, kind);
        if (!SlotNamesImage(slot)) {
            printf("%s", kStepTexts[k].notNamed);
            allSent = false;
            continue;
        }
        printf(kStepTexts[k].announce, slot->path);
        if (!DownloadImage(plan, kind, n, lib, clock, buffer)) return kStepsEndRun;
        printf(kStepTexts[k].finished, "");
        *rewriting = true;
        if (kind == kImageUsb) {
            if (!RunUsbCountdown(plan->usbWaitTime, clock)) return kStepsEndRun;
        } else {
            if (WaitForRewrite(n, lib, clock) != 0) return kStepsEndRun;
            printf("\n\n");
        }
        *rewriting = false;
    }
    return allSent ? kStepsComplete : kStepsIncomplete;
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

void RunUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock) {
    SerialList list;
    uint16_t count = 0;
    bool rewriting = false;
    ImageBuffer buffer = {nullptr, 0};
    if (EnumeratePrinters(lib, clock, &list, &count)) {
        for (uint16_t n = 0; n < count; ++n) {
            if (!AnnouncePrinter(lib, clock, &list, n)) break;
            const StepOutcome outcome = RunImageSteps(plan, lib, clock, n, &buffer, &rewriting);
            if (outcome == kStepsEndRun) break;
            if (outcome == kStepsComplete) {
                printf("Completed firmware upgrade.\n");
                ShowFirmwareInfo(n, lib, clock);
            }
            printf("\n");
        }
    }
    ReleaseImageBuffer(&buffer);
    // No closing pause after an interrupt: whoever interrupted wants the tool to end.
    if (RunInterrupted(clock)) {
        ReportStop(rewriting);
        return;
    }
    clock->sleep(plan->dispWaitTime);
}

void UpgradeAllPrinters(const UpgradePlan* plan) {
    const PlatformClock clock = PlatformSystemClock();
    BoundLibrary bound;
    if (!BindPrinterLibrary(&bound)) {
        if (!RunInterrupted(&clock)) clock.sleep(plan->dispWaitTime);
        return;
    }
    RunUpgrade(plan, &bound.operations, &clock);
    UnbindPrinterLibrary(&bound);
}

void WatchInterrupts(void) {
    PlatformSetInterruptNotice(kInterruptNotice);
    PlatformWatchInterrupts();
}
