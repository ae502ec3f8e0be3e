// What a run came to, told from its report: the outcome that the report, the summary and the
// exit status all give, the counts the summary's last line gives, and why a failed run failed.
#ifndef QX40_RECORD_RUN_VERDICT_H
#define QX40_RECORD_RUN_VERDICT_H

#include <stddef.h>

#include "record/run_report.h"

// Why a run that reached its printers upgraded nothing, when it did not.
enum RunWant {
    kWantNothing,  // the run had printers to work on and something to give them
    kWantImage,    // an upgrade whose settings name no image
    kWantPrinter,  // no printer is connected
};

typedef struct RunVerdict {
    ReportRunOutcome outcome;
    RunWant want;    // a run that had nothing to do failed for it
    int listed;      // the printers were listed: the counts below mean something
    int inventory;   // the run was an inventory
    int preview;     // the run was a plan (--plan): nothing was flashed
    int toTouch;     // listed printers the settings name (every one without [PRINTERS])
    int upgraded;    // ended upgraded
    int current;     // left alone as current, or found current by an inventory
    int incomplete;  // took every named image of a partial set
    int read;        // an inventory's readout ran (listed, current or mismatch)
    int planned;     // a plan's printers that would take their images
    int skipped;     // not named in [PRINTERS]
    int notDone;     // to touch, and ended otherwise (failed, mismatch, unverified,
                     // interrupted) or never reached
    int missing;     // serials named in [PRINTERS] that are not connected
} RunVerdict;

// The truth of a run that ended as `ended` says (gone through, ended by a failure, interrupted):
// an interrupt stays an interrupt; a run that failed before any printer was listed, or at
// start-up, failed; so did a run that had nothing to do: an upgrade whose settings name no image,
// and any run with no printer connected, since neither upgrades or reads anything. Otherwise an
// upgrade is completed exactly when every printer it was to touch ended upgraded, current or
// incomplete and no named serial is missing; an inventory when the readout of every printer it was
// to touch ran and no named serial is missing. Anything else failed.
void JudgeRun(const RunReport* report, ReportRunOutcome ended, RunVerdict* verdict);

// Why the run failed, in one line without a final period: "the settings name no image", "no
// printer is connected", "2 of 3 printer(s) not upgraded", "QX4A9999 named in the settings is
// not connected", or these joined by "; ".
void DescribeFailedRun(const RunReport* report, const RunVerdict* verdict, char* text, size_t size);

// The text of what a run wanted (kWantImage, kWantPrinter), as the report and the summary say it.
const char* RunWantText(RunWant want);

#endif
