#include "app/run_lock.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_summary.h"

namespace {

// HH:MM of `started` in local time, as a clock on the wall shows it and as the history's
// warnings tell their times; answers 0 when it cannot be told.
int LocalClock(int64_t started, char (&clock)[8]) {
    char local[32];
    const char* space =
        PlatformLocalDateTime(started, local, sizeof local) ? strchr(local, ' ') : nullptr;
    if (space == nullptr) return 0;
    snprintf(clock, sizeof clock, "%s", space + 1);
    return 1;
}

// The refusal's line without "Error: ": who holds the printers, when what it wrote down of itself
// can be read.
void DescribeRefusal(const RunLockHolder* holder, char* text, size_t size) {
    const char* const kWho = "Another qx40fwup is working with the printers of this computer";
    const char* const kWhat = "; wait until it has ended.";
    char clock[8];
    if (holder->known && LocalClock(holder->started, clock)) {
        snprintf(text, size, "%s (since %s, process %lu)%s", kWho, clock,
                 static_cast<unsigned long>(holder->process), kWhat);
    } else {
        snprintf(text, size, "%s%s", kWho, kWhat);
    }
}

// A refused rehearsal is summed up as a rehearsal, so that its verdict is never read as a real
// upgrade's. Only a summary needs to know: for it the library is bound to answer that question
// alone, and none of its printer operations is called.
void NoteRefusedRehearsal(const UpgradePlan* plan, RunRecord* record) {
    if (!plan->summary) return;
    BoundLibrary bound;
    if (!BindPrinterLibrary(&bound)) return;
    if (bound.rehearsal != kNoRehearsal) RecordLibraryBound(record, &bound);
    UnbindPrinterLibrary(&bound);
}

}  // namespace

int HoldRunLock(const UpgradePlan* plan, RunRecord* record) {
    RunLockHolder holder;
    char where[kPathBufferSize];
    char reason[160];
    const int taken = PlatformTakeRunLock(&holder, where, sizeof where, reason, sizeof reason);
    if (taken == kRunLockTaken) return 1;
    if (taken == kRunLockUnavailable) {
        // Refusing every run for want of a lock would stop a kiosk for nothing.
        PlatformPrint("Warning: The run lock %s cannot be made: %s; the run goes on without it.\n",
                      where, reason);
        return 1;
    }
    char text[256];
    DescribeRefusal(&holder, text, sizeof text);
    PlatformPrint("Error: %s\n", text);
    RecordRefusedRun(record, plan, text);
    NoteRefusedRehearsal(plan, record);
    PrintRunSummary(RecordedReport(record));
    return 0;
}
