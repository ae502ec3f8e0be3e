#include "steps/rewrite_wait.h"

#include <stdio.h>

#include "platform/platform.h"
#include "steps/error_text.h"
#include "steps/printer_selection.h"

namespace {

enum { kFailedQueryPause = 100 };  // ms before the query after one that failed

// The longest limit, in seconds, that the wrap-safe tick arithmetic can measure, with room to
// spare: about 46 days. A longer limit is taken as this one.
const uint32_t kLongestWaitLimit = 4000000;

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

int ClassifyStatusCode(LibraryCode status) {
    const uint16_t folded = FoldStatus(status);
    if (Contains(kDoneCodes, folded)) return kStatusDone;
    if (Contains(kFailedCodes, folded)) return kStatusFailed;
    return kStatusWaiting;
}

int ClassifyPrinterStatus(const PrinterLibrary* lib, const PlatformClock* clock,
                          LibraryCode* status) {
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

int WaitLimitOver(uint32_t seconds, uint32_t start, uint32_t now) {
    if (seconds == 0) return 0;
    const uint32_t limit = (seconds < kLongestWaitLimit ? seconds : kLongestWaitLimit) * 1000u;
    return now - start > limit ? 1 : 0;
}

void PrintLimitOver(uint32_t seconds, LibraryCode lastStatus) {
    // Status 0 is Done, which ends a wait: a wait that last holds it has read no status at all.
    if (lastStatus == 0) {
        PrintOwnFailure("The printer did not finish rewriting within %lu s; no status was read.",
                        static_cast<unsigned long>(seconds));
        return;
    }
    char text[kPathBufferSize];
    LookupErrorText(lastStatus, text);
    PrintOwnFailureWithCode(lastStatus,
                            "The printer did not finish rewriting within %lu s; its last status "
                            "was %u (%s).",
                            static_cast<unsigned long>(seconds), static_cast<unsigned>(lastStatus),
                            text);
}

void PrintFailedRewrite(LibraryCode status, ImageKind kind) {
    char text[kPathBufferSize];
    LookupErrorText(status, text);
    PlatformPrint("Error: The printer reported %u (%s) while rewriting its %s firmware.\n",
                  static_cast<unsigned>(status), text, kImageKinds[kind].name);
    NoteLibraryFailure(status);
}

int RunStatusCycle(const PrinterLibrary* lib, const PlatformClock* clock, ImageKind kind,
                   LibraryCode* lastStatus) {
    // Two separate queries a cycle, on purpose: the first ends the wait only on Done, the second
    // only on Failed, so a Failed answer to the first or a Done answer to the second just leads
    // into the next cycle.
    LibraryCode status = 0;
    if (ClassifyPrinterStatus(lib, clock, &status) == kStatusDone) return kStatusDone;
    if (status != 0) *lastStatus = status;  // 0 here is a query that failed: Done ends above
    if (ClassifyPrinterStatus(lib, clock, &status) == kStatusFailed) {
        PrintFailedRewrite(status, kind);
        return kStatusFailed;
    }
    if (status != 0) *lastStatus = status;
    return kStatusWaiting;
}

StepResult WaitForRewrite(const PrinterSerial* serial, ImageKind kind, const PrinterLibrary* lib,
                          const PlatformClock* clock, uint32_t limitSeconds) {
    const StepResult connected = ConnectPrinter(lib, serial, clock, kConnectCloses);
    if (connected != kStepDone) return connected;
    const uint32_t start = clock->getTickCount();
    LibraryCode lastStatus = 0;
    StepResult result = kStepInterrupted;
    // The printer rewrites its flash on its own: leaving the wait on an interrupt is safe.
    while (!RunInterrupted(clock)) {
        if (WaitLimitOver(limitSeconds, start, clock->getTickCount())) {
            PrintLimitOver(limitSeconds, lastStatus);
            result = kStepFailed;
            break;
        }
        PlatformPrint("Waiting for the printer to finish rewriting firmware.%21s\r", "");
        const int cycle = RunStatusCycle(lib, clock, kind, &lastStatus);
        if (cycle != kStatusWaiting) {
            result = cycle == kStatusDone ? kStepDone : kStepFailed;
            break;
        }
    }
    lib->close();
    return result;
}
