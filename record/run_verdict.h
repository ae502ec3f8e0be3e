// What a run came to, told from its report: the outcome that the report, the summary and the
// exit status all give, the counts the summary's last line gives, and why a failed run failed.
#ifndef QX40_RECORD_RUN_VERDICT_H
#define QX40_RECORD_RUN_VERDICT_H

#include <stddef.h>

#include "record/run_report.h"

typedef struct RunVerdict {
    ReportRunOutcome outcome;
    int listed;      // the printers were listed: the counts below mean something
    int inventory;   // the run was an inventory
    int toTouch;     // listed printers the settings name (every one without [PRINTERS])
    int upgraded;    // ended upgraded
    int current;     // left alone as current, or found current by an inventory
    int incomplete;  // took every named image of a partial set
    int read;        // an inventory's readout ran (listed, current or mismatch)
    int skipped;     // not named in [PRINTERS]
    int notDone;     // to touch, and ended otherwise (failed, mismatch, unverified,
                     // interrupted) or never reached
    int missing;     // serials named in [PRINTERS] that are not connected
} RunVerdict;

// The truth of a run that ended as `ended` says (gone through, ended by a failure, interrupted):
// an interrupt stays an interrupt; a run that failed before any printer was listed, or at
// start-up, failed. Otherwise an upgrade is completed exactly when every printer it was to touch
// ended upgraded, current or incomplete and no named serial is missing; an inventory when the
// readout of every printer it was to touch ran and no named serial is missing. Anything else
// failed.
void JudgeRun(const RunReport* report, ReportRunOutcome ended, RunVerdict* verdict);

// Why the run failed, in one line without a final period: "2 of 3 printer(s) not upgraded",
// "QX4A9999 named in the settings is not connected", or both.
void DescribeFailedRun(const RunReport* report, const RunVerdict* verdict, char* text, size_t size);

#endif
