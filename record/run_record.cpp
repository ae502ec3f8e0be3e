/*
 * Hands each event of a run to the run's report and, where it concerns the log on disk, to its
 * history. The report goes first, because the history is then given that same report to read from.
 * Warnings the history raises wait in its own list until they are moved into the report. A run
 * starts with RecordRunStart, reaches a printer before recording its steps, and closes with
 * RecordRunEnd.
 */
#include "record/run_record.h"

#include <string.h>

#include "record/run_history.h"
#include "record/run_report.h"

namespace {

// The warnings the history said since it was last asked go into the report, in their order.
void PassHistoryWarnings(RunRecord* record) {
    RunHistory* history = &record->history;
    for (int i = 0; i < history->warningCount; ++i) {
        ReportRunWarning(&record->report, history->warnings[i]);
    }
    // Emptied so that the next call passes on only what was said since; otherwise the same
    // warnings would enter the report again after each step.
    history->warningCount = 0;
}

}  // namespace

const RunReport* RecordedReport(const RunRecord* record) {
    return record == nullptr ? nullptr : &record->report;
}

int RecordRunStart(RunRecord* record, const UpgradePlan* plan) {
    if (record == nullptr) return 1;
    // Must come first: it clears the whole report and sets its plan, and without a plan the report
    // drops the history path and the warnings.
    ReportRunStart(&record->report, plan);
    memset(&record->history, 0, sizeof record->history);
    OpenRunHistory(&record->history, plan);
    if (record->history.kept) ReportHistory(&record->report, record->history.path);
    PassHistoryWarnings(record);
    // Whoever asked for a record gets none of an upgrade without one.
    return WriteRunReport(&record->report);
}

void RecordStartupFailure(RunRecord* record, const UpgradePlan* plan, const BoundLibrary* bound,
                          const char* text) {
    if (record == nullptr) return;
    // Cleared rather than opened, so PlanStepTimes finds no plan in it and answers -1 for each
    // kind.
    memset(&record->history, 0, sizeof record->history);
    ReportStartupFailure(&record->report, plan, bound, text);
}

void RecordRefusedRun(RunRecord* record, const UpgradePlan* plan, const char* text) {
    if (record == nullptr) return;
    memset(&record->history, 0, sizeof record->history);
    ReportRefusedRun(&record->report, plan, text);
}

void RecordLibraryBound(RunRecord* record, const BoundLibrary* bound) {
    if (record == nullptr) return;
    const int rehearsal = bound->rehearsal != kNoRehearsal;
    ReportLibrary(&record->report, bound->path, rehearsal);
    HistoryRunStart(&record->history, rehearsal);
    PassHistoryWarnings(record);
}

void RecordRunError(RunRecord* record) {
    if (record != nullptr) ReportRunError(&record->report);
}

void RecordPrinterList(RunRecord* record, const SerialList* list, uint16_t count) {
    if (record != nullptr) ReportPrinterList(&record->report, list, count);
}

void RecordMissingPrinter(RunRecord* record, int index) {
    if (record != nullptr) ReportMissingPrinter(&record->report, index);
}

int RecordUnfinishedSteps(RunRecord* record, const PrinterSerial* serial, int takesImages,
                          char* warning, size_t size) {
    // A null record leaves `warning` untouched. The text goes straight into the report here, not
    // through the history's waiting list.
    if (record == nullptr ||
        !HistoryUnfinishedSteps(&record->history, serial, takesImages, warning, size)) {
        return 0;
    }
    ReportRunWarning(&record->report, warning);
    return 1;
}

// Not a recursion: the argument is a RunHistory pointer, which selects the history's overload.
unsigned UnfinishedKinds(const RunRecord* record, const PrinterSerial* serial) {
    return record == nullptr ? 0 : UnfinishedKinds(&record->history, serial);
}

const UnfinishedStep* NewestUnfinishedStep(const RunRecord* record, const PrinterSerial* serial) {
    return record == nullptr ? nullptr : NewestUnfinishedStep(&record->history, serial);
}

// Reaching printer n sets the report's count of reached printers to n + 1, and events of a printer
// at or past that count are ignored. Printer 2 must therefore be reached (count 3) before its
// steps are recorded.
void RecordPrinterReached(RunRecord* record, uint16_t n, const PrinterSerial* serial) {
    // The failures reported before are forgotten even without a record.
    ReportPrinterReached(record == nullptr ? nullptr : &record->report, n, serial);
}

void RecordStepBegun(RunRecord* record, uint16_t n, ImageKind kind) {
    if (record == nullptr) return;
    ReportStepStarted(&record->report, n, kind);
    HistoryPendingStep(&record->history, &record->report, n, kind);
    PassHistoryWarnings(record);
}

void RecordStepSent(RunRecord* record, uint16_t n, ImageKind kind) {
    if (record == nullptr) return;
    ReportStepSent(&record->report, n, kind);
    HistoryStepSent(&record->history, &record->report, n);
}

// Keeps the first failure reported since the printer was reached; a later one marks its step
// failed but does not replace the error.
void RecordStepFailed(RunRecord* record, uint16_t n, ImageKind kind) {
    if (record != nullptr) ReportStepFailed(&record->report, n, kind);
}

void RecordPrinterFailure(RunRecord* record, uint16_t n, const char* step) {
    if (record != nullptr) ReportPrinterFailure(&record->report, n, step);
}

void RecordStepEnd(RunRecord* record, uint16_t n, ImageKind kind, StepResult result) {
    if (record == nullptr) return;
    ReportStepEnded(&record->report, n, kind);
    HistoryStepEnd(&record->history, &record->report, n, result);
    PassHistoryWarnings(record);
}

void RecordVersionsBefore(RunRecord* record, uint16_t n, const uint8_t* versions) {
    if (record != nullptr) HistoryVersionsBefore(&record->history, &record->report, n, versions);
}

// `versions` must hold at least kEngineInfoLength bytes, which the report copies.
void RecordVersionsRead(RunRecord* record, uint16_t n, const uint8_t* versions) {
    if (record == nullptr) return;
    ReportFirmware(&record->report, n, versions);
    HistoryShownVersions(&record->history, &record->report, n, versions);
    PassHistoryWarnings(record);
}

void RecordPrinterEnd(RunRecord* record, uint16_t n, ReportPrinterOutcome outcome) {
    if (record != nullptr) ReportPrinterEnd(&record->report, n, outcome);
}

void RecordRunEnd(RunRecord* record, ReportRunOutcome ended) {
    if (record == nullptr || record->report.plan == nullptr) return;
    ReportRunEnd(&record->report, ended);
    // Takes the outcome from the report, since ReportRunEnd judges the run and may settle on
    // another than `ended`.
    HistoryRunEnd(&record->history, ReportRunOutcomeText(record->report.outcome));
    // Before the last document is written, so that a warning raised by the final history record
    // still reaches the report.
    PassHistoryWarnings(record);
    WriteRunReport(&record->report);  // the run goes on after a failure
}

void PlanStepTimes(const RunRecord* record, StepTimes (&times)[kImageKindCount]) {
    for (int k = 0; k < kImageKindCount; ++k) {
        // The plan tells an opened history from a cleared one, whose zeros would otherwise pass
        // for measured times.
        times[k] = record != nullptr && record->history.plan != nullptr
                       ? record->history.lastTimes[k]
                       : StepTimes{-1, -1};
    }
}
