#include "upgrade_run.h"

#include <stdio.h>
#include <string.h>

#include "error_text.h"
#include "firmware_info.h"
#include "image_transfer.h"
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
int EnumeratePrinters(const PrinterLibrary* lib, SerialList* list, uint16_t* count) {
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
int AnnouncePrinter(const PrinterLibrary* lib, const SerialList* list, uint16_t n) {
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

StepOutcome RunImageSteps(const UpgradePlan* plan, const PrinterLibrary* lib,
                          const PlatformClock* clock, uint16_t n) {
    bool allSent = true;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageKind kind = static_cast<ImageKind>(k);
        const ImageSlot* slot = PlanSlotConst(plan, kind);
        if (!SlotNamesImage(slot)) {
            printf("%s", kStepTexts[k].notNamed);
            allSent = false;
            continue;
        }
        printf(kStepTexts[k].announce, slot->path);
        if (!DownloadImage(plan, kind, n, lib)) return kStepsEndRun;
        printf(kStepTexts[k].finished, "");
        if (kind == kImageUsb) {
            RunUsbCountdown(plan->usbWaitTime, clock);
        } else {
            if (WaitForRewrite(n, lib) != 0) return kStepsEndRun;
            printf("\n\n");
        }
    }
    return allSent ? kStepsComplete : kStepsIncomplete;
}

}  // namespace

void RunUsbCountdown(uint32_t waitTime, const PlatformClock* clock) {
    const uint32_t start = clock->getTickCount();
    for (;;) {
        const uint32_t elapsed = clock->getTickCount() - start;
        if (elapsed > waitTime) break;
        const uint32_t remaining = (waitTime - elapsed) / 1000u;
        printf("Waiting for the printer to finish rewriting firmware.  ");
        printf("Remaining %d sec.  \r", static_cast<int>(remaining));
        clock->sleep(kCountdownStep);
        if (remaining == 0) break;
    }
    printf("\n\n");
}

void RunUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock) {
    SerialList list;
    uint16_t count = 0;
    if (EnumeratePrinters(lib, &list, &count)) {
        for (uint16_t n = 0; n < count; ++n) {
            if (!AnnouncePrinter(lib, &list, n)) break;
            const StepOutcome outcome = RunImageSteps(plan, lib, clock, n);
            if (outcome == kStepsEndRun) break;
            if (outcome == kStepsComplete) {
                printf("Completed firmware upgrade.\n");
                ShowFirmwareInfo(n, lib);
            }
            printf("\n");
        }
    }
    clock->sleep(plan->dispWaitTime);
}

void UpgradeAllPrinters(const UpgradePlan* plan) {
    const PlatformClock clock = PlatformSystemClock();
    BoundLibrary bound;
    if (!BindPrinterLibrary(&bound)) {
        clock.sleep(plan->dispWaitTime);
        return;
    }
    RunUpgrade(plan, &bound.operations, &clock);
    UnbindPrinterLibrary(&bound);
}
