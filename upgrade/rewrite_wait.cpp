#include "rewrite_wait.h"

#include <stdio.h>

#include "error_text.h"
#include "platform.h"
#include "printer_selection.h"

namespace {

enum { kFailedQueryPause = 100 };  // ms before the query after one that failed

struct FoldRange {
    uint16_t low;
    uint16_t high;
};

const FoldRange kFoldRanges[] = {
    {3000, 3099}, {4000, 4099}, {4100, 4199}, {4200, 4299},
    {4300, 4399}, {8000, 8299}, {8500, 8599},
};

const uint16_t kDoneCodes[] = {0,    2102, 2103, 2305, 2306, 2309, 2310,
                               3000, 4000, 4100, 4200, 4300, 8000, 8500};
const uint16_t kFailedCodes[] = {2000, 2504, 2600};

uint16_t FoldStatus(uint16_t status) {
    for (const FoldRange& range : kFoldRanges) {
        if (status >= range.low && status <= range.high) return range.low;
    }
    return status;
}

template <size_t N>
bool Contains(const uint16_t (&codes)[N], uint16_t code) {
    for (uint16_t c : codes) {
        if (c == code) return true;
    }
    return false;
}

}  // namespace

int ClassifyStatusCode(uint16_t status) {
    const uint16_t folded = FoldStatus(status);
    if (Contains(kDoneCodes, folded)) return kStatusDone;
    if (Contains(kFailedCodes, folded)) return kStatusFailed;
    return kStatusWaiting;
}

int ClassifyPrinterStatus(const PrinterLibrary* lib, const PlatformClock* clock, uint16_t* status) {
    *status = 0;
    // A printer busy rewriting its flash may not answer for a while; a failed query tells
    // nothing about the rewrite, so the wait goes on until the printer itself reports Done or
    // Failed, as it does for every busy code. The pause keeps a library that fails every query
    // at once from being polled hot.
    if (!lib->getStatus(status)) {
        clock->sleep(kFailedQueryPause);
        return kStatusWaiting;
    }
    return ClassifyStatusCode(*status);
}

StepResult WaitForRewrite(const uint8_t* serial, const PrinterLibrary* lib,
                          const PlatformClock* clock) {
    const StepResult connected = ConnectPrinter(lib, serial, clock, kConnectCloses);
    if (connected != kStepDone) return connected;
    StepResult result = kStepInterrupted;
    // The printer rewrites its flash on its own: leaving the wait on an interrupt is safe.
    while (!RunInterrupted(clock)) {
        PlatformPrint("Waiting for the printer to finish rewriting firmware.%21s\r", "");
        // Two separate queries a cycle, on purpose: the first ends the wait only on Done, the
        // second only on Failed, so a Failed answer to the first or a Done answer to the second
        // just leads into the next cycle.
        uint16_t status = 0;
        if (ClassifyPrinterStatus(lib, clock, &status) == kStatusDone) {
            result = kStepDone;
            break;
        }
        if (ClassifyPrinterStatus(lib, clock, &status) == kStatusFailed) {
            NoteLibraryFailure(status);  // no error line: the status is the printer's answer
            result = kStepFailed;
            break;
        }
    }
    lib->close();
    return result;
}
