// The record of a run: one call for each thing that happens in it, which hands it to the run's
// report (what the run did, as one JSON document, its summary and its exit status) and to its
// history (the computer's log of every run, appended as the run goes), each taking what it keeps.
// Every procedure here is a no-op on a null record.
#ifndef QX40_RECORD_RUN_RECORD_H
#define QX40_RECORD_RUN_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "printerlib/printer_library.h"
#include "record/history_state.h"
#include "record/report_types.h"
#include "settings/upgrade_plan.h"
#include "steps/step_result.h"

typedef struct RunRecord {
    RunReport report;
    RunHistory history;
} RunRecord;

// The record's report, for what is told from it (the summary, the exit status); null without a
// record.
const RunReport* RecordedReport(const RunRecord* record);

// The run of `plan` starts: its report begins, its history is found and read, and the report's
// first document is written. Answers 1 when the run may go on: no report file was asked for, or
// it was written; 0 after printing the error line.
int RecordRunStart(RunRecord* record, const UpgradePlan* plan);

// The run stops at start-up with the console line `text` (without "Error: "), after what
// `plan` and `bound` hold (see ReportStartupFailure); or it is refused because another run
// holds the computer's printers (see ReportRefusedRun). Neither keeps a history.
void RecordStartupFailure(RunRecord* record, const UpgradePlan* plan, const BoundLibrary* bound,
                          const char* text);
void RecordRefusedRun(RunRecord* record, const UpgradePlan* plan, const char* text);

// The printer library was bound: where it came from, and the run's first record in its history.
void RecordLibraryBound(RunRecord* record, const BoundLibrary* bound);

// A failure before any printer: the first failure reported since the start is the run's own.
void RecordRunError(RunRecord* record);

// The printers were listed (see ReportPrinterList); a chosen printer is not among them.
void RecordPrinterList(RunRecord* record, const SerialList* list, uint16_t count);
void RecordMissingPrinter(RunRecord* record, int index);

// A printer connected now that an earlier run left in the middle of an image: the warning, once,
// in `warning` (see HistoryUnfinishedSteps), also a warning of the report. Answers 1 when there
// is one to say.
int RecordUnfinishedSteps(RunRecord* record, const PrinterSerial* serial, int takesImages,
                          char* warning, size_t size);

// What the history knows of the steps an earlier run left unfinished on the printer.
unsigned UnfinishedKinds(const RunRecord* record, const PrinterSerial* serial);
const UnfinishedStep* NewestUnfinishedStep(const RunRecord* record, const PrinterSerial* serial);

// The run reaches printer n (see ReportPrinterReached).
void RecordPrinterReached(RunRecord* record, uint16_t n, const PrinterSerial* serial);

// An image step of printer n begins: its start in the report, its pending record in the history.
void RecordStepBegun(RunRecord* record, uint16_t n, ImageKind kind);

// The image of printer n's step under way was sent whole.
void RecordStepSent(RunRecord* record, uint16_t n, ImageKind kind);

// The transfer of printer n's image failed; a failure outside a transfer (see
// ReportPrinterFailure). Either is recorded before the end of the step it fails.
void RecordStepFailed(RunRecord* record, uint16_t n, ImageKind kind);
void RecordPrinterFailure(RunRecord* record, uint16_t n, const char* step);

// The image step of printer n under way ended: its transfer failed, was interrupted or was not
// begun, or its countdown or rewrite wait is over, with `result`.
void RecordStepEnd(RunRecord* record, uint16_t n, ImageKind kind, StepResult result);

// SKIP_CURRENT read printer n before its first image, and showed `versions`.
void RecordVersionsBefore(RunRecord* record, uint16_t n, const uint8_t* versions);

// A readout of printer n printed `versions`: its firmware in the report, its versions in the
// history.
void RecordVersionsRead(RunRecord* record, uint16_t n, const uint8_t* versions);

// Printer n is done with, with `outcome`; the report writes a new document.
void RecordPrinterEnd(RunRecord* record, uint16_t n, ReportPrinterOutcome outcome);

// The run is over (see ReportRunEnd): its last record in the history, the report's last document.
void RecordRunEnd(RunRecord* record, ReportRunOutcome ended);

// A plan's estimates: each kind's last times, read with the history (see OpenRunHistory); both
// -1 where there are none.
void PlanStepTimes(const RunRecord* record, StepTimes (&times)[kImageKindCount]);

#endif
