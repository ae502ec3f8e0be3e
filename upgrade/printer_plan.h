// One printer's upgrade, written once: the order of its steps as data, where it stands, what
// each step's result makes of it, and what the run's record takes of it on the way. The run one
// after another and the run side by side follow the same plan; they differ only in how they carry
// out a step (a rewrite wait whole, or one status cycle at a time) and in how many printers they
// take at once.
#ifndef QX40_UPGRADE_PRINTER_PLAN_H
#define QX40_UPGRADE_PRINTER_PLAN_H

#include <stdint.h>

#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "steps/printer_readback.h"
#include "steps/step_result.h"
#include "upgrade/run_frame.h"

// The steps of a printer, in its own order: its selection, the check of its versions, then for
// each kind either nothing (not named) or its transfer followed by the countdown (USB) or the
// rewrite wait, then its readout.
enum PlanStepKind {
    kPlanSelection,     // the run's selection of the printer by its number
    kPlanVersionCheck,  // with [VERSIONS]: one readout before any image, for SKIP_CURRENT and
                        // for a printer that runs newer versions than the upgrade brings
    kPlanNotNamed,      // a kind the settings name no image of
    kPlanTransfer,      // the image of a named kind
    kPlanCountdown,     // the fixed wait after the USB image
    kPlanRewriteWait,   // the wait after a MAIN, DSP or TABLE image
    kPlanReadBack,      // the readout, and the check of the expected versions
    kPlanFinished,      // nothing left: the printer is done with
};

typedef struct PlanStep {
    PlanStepKind what;
    ImageKind kind;  // the image step's kind, for the steps of one
} PlanStep;

enum { kMaxPlanSteps = 2 + 2 * kImageKindCount + 1 };

typedef struct PrinterPlan {
    uint16_t n;                   // the printer's number, from 0
    const PrinterSerial* serial;  // the run's entry for it: every step finds it by this serial
    PlanStep steps[kMaxPlanSteps];
    int stepCount;
    int at;                        // the step under way; stepCount once the printer is done with
    int fullSet;                   // every kind is named: the readout follows the completion line
    int rewriting;                 // it took an image whose countdown or wait is not over
    int endedEarly;                // a failure or an interrupt ended it before its readout
    ReportPrinterOutcome outcome;  // final once the printer is done with
    const char* doneLine;          // what its run says when it ends, but early, before the
                                   // record of its end; null for nothing
    char name[32];                 // "No2 [QX4A0245] ": how a line about it begins where its
                                   // run names it in the line; empty where the run prefixes
                                   // every line of it so
    int versionsRead;              // `before` holds what it showed before its first image
    uint8_t before[kEngineInfoLength];
    unsigned halfWritten;  // the kinds (bit 1 << kind) an earlier run left unfinished on it:
                           // it is never current, and the downgrade guard judges the others
} PrinterPlan;

// 1 when the settings name printer n (from 0) of the run's listing. A printer they do not name
// is left alone, with no library call: its run says so in its own words, then LeavePrinterAlone
// records it.
int PrinterNamed(const RunContext* run, uint16_t n);
void LeavePrinterAlone(const RunContext* run, uint16_t n);

// 1 when another printer of the run's listing shows the serial of printer n (from 0): no step
// could tell them apart, and so none of them is touched. RefuseSharedSerial says so of printer n
// (in its run's way, after the line end or the printer's name its run begins with) and records it
// as failed at its selection.
int SerialShared(const RunContext* run, uint16_t n);
void RefuseSharedSerial(const RunContext* run, uint16_t n);

// 1 when this run is an upgrade that sends printer n (from 0) an image of a kind an earlier run
// left unfinished on it: the printer is named, its serial its own, and that kind's image named.
int RewritesHalfWrittenKind(const RunContext* run, uint16_t n);

// The runs that take one printer after another (an upgrade, an inventory) set aside a printer
// the settings do not name and one that shares its serial: said in their way and recorded.
// Answers 1 when printer n is such a one.
int SetAsidePrinter(const RunContext* run, uint16_t n);

// The plan of printer n (from 0), which the settings name, and the record of it as reached.
// `doneLine` as in PrinterPlan.
void PlanPrinter(PrinterPlan* printer, const RunContext* run, uint16_t n, const char* doneLine);

// The step the printer stands at; kPlanFinished once it is done with.
PlanStep CurrentStep(const PrinterPlan* printer);

// 1 once the printer is done with, its outcome recorded.
int PrinterFinished(const PrinterPlan* printer);

// A step of the printer begins: its first failure is the first reported from here, and a
// transfer's start is recorded.
void BeginStep(PrinterPlan* printer, const RunContext* run);

// The step under way (a selection, a kind not named, a transfer, a countdown or a rewrite wait)
// ended with `result`: what the run's record takes of it, and the printer's next step, or its end:
// a failure or an interrupt ends it where it stands.
void EndStep(PrinterPlan* printer, const RunContext* run, StepResult result);

// Moves the printer past the kinds the settings name no image of, with nothing said, for a run
// that says nothing of them; past its last step it is done with.
void SkipKindsNotNamed(PrinterPlan* printer, const RunContext* run);

// The check of its versions before the images and the readout after them, the same in every
// run: carried out whole, from BeginStep to the printer's next step. A printer that runs a newer
// version than the upgrade brings is left as it is (RefuseDowngrade), and with SKIP_CURRENT one
// that shows every expected version; a readout that fails leaves the printer to be upgraded as
// without [VERSIONS].
void RunVersionCheck(PrinterPlan* printer, const RunContext* run);
void RunReadBack(PrinterPlan* printer, const RunContext* run);

// What the versions `record` that the printer shows before its first image make of it, with
// [VERSIONS]: kReportNewer when it runs a newer version of a kind the upgrade brings (said after
// the printer's name: RefuseDowngrade); kReportCurrent with SKIP_CURRENT when it shows every
// expected version (said by the caller); kReportPlanned when it is to take its images. A
// half-written printer is never current, and its half-written kinds are no newer.
ReportPrinterOutcome JudgeVersionsBeforeImages(const PrinterPlan* printer, const RunContext* run,
                                               const uint8_t* record);

// The printer is done with, as `outcome` says, short of its steps: a plan's.
void EndPrinter(PrinterPlan* printer, const RunContext* run, ReportPrinterOutcome outcome);

// A readout of printer n printed `record`, which `verified` says shows every expected version
// (or none is expected): it is recorded, and a printer that does not is a mismatch. Answers
// `done` when all is well, kReportMismatch otherwise.
ReportPrinterOutcome RecordCheckedFirmware(const RunContext* run, uint16_t n, const uint8_t* record,
                                           int verified, ReportPrinterOutcome done);

// An interrupt stops the run before the printer is done with: it is recorded where it stands.
void StopPrinter(PrinterPlan* printer, const RunContext* run);

#endif
