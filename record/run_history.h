// The history of every upgrade and inventory on this computer, which outlives the run: the run's
// records appended as it goes, one JSON line each (docs/history.schema.json). Each step of an
// image is pending before its printer enters download mode, flushed to the disk, and closed when
// its countdown or rewrite wait is over, so that a run stopped by a power cut leaves a pending
// step that the next run names. Every procedure here is a no-op on a null history, and on a run
// that keeps no history (HISTORY=None). A history that cannot be written is said once and costs
// the run nothing else. The history reads the printers' serials and errors from the run's report
// (`report`), and leaves the warnings it says in `warnings` for the report to take.
#ifndef QX40_RECORD_RUN_HISTORY_H
#define QX40_RECORD_RUN_HISTORY_H

#include <stddef.h>
#include <stdint.h>

#include "printerlib/printer_library.h"
#include "record/history_state.h"
#include "record/report_types.h"
#include "steps/step_result.h"

// The history of a run of `plan` is found and read: the steps of earlier runs that never ended
// are kept to be named, and a torn last line is said. A plan reads those steps, and in the same
// reading the times of its estimates (`lastTimes`), and keeps no history.
void OpenRunHistory(RunHistory* history, const UpgradePlan* plan);

// The run's first record, once its library is bound (a rehearsal's says so), and its last, with
// the outcome in the report's words.
void HistoryRunStart(RunHistory* history, int rehearsal);
void HistoryRunEnd(RunHistory* history, const char* outcome);

// For a printer that is connected now: an earlier run's step of it that never ended is said,
// the newest of them named, once in `warning` (without "Warning: "), with what the run does about
// it: `takesImages` when it sends the printer an image of such a kind. Every run that sees the
// printer says it again until one has rewritten those kinds. Answers 1 when there is one to say.
int HistoryUnfinishedSteps(RunHistory* history, const PrinterSerial* serial, int takesImages,
                           char* warning, size_t size);

// The kinds (bit 1 << kind) that an earlier run left unfinished on the printer and no step of
// this run has rewritten since: what it shows of them proves nothing.
unsigned UnfinishedKinds(const RunHistory* history, const PrinterSerial* serial);

// The newest of those steps of the printer, or null.
const UnfinishedStep* NewestUnfinishedStep(const RunHistory* history, const PrinterSerial* serial);

// SKIP_CURRENT read printer n before its first image: the versions it showed then.
void HistoryVersionsBefore(RunHistory* history, const RunReport* report, uint16_t n,
                           const uint8_t* record);

// An image step of printer n begins, before its library group: its pending record, flushed.
void HistoryPendingStep(RunHistory* history, const RunReport* report, uint16_t n, ImageKind kind);

// The image of printer n's step under way was sent whole: its transfer's share of the step goes
// into the step's done record, for the estimate of a run side by side, where only transfers
// wait for one another.
void HistoryStepSent(RunHistory* history, const RunReport* report, uint16_t n);

// The image step of printer n under way ended (its transfer failed or was not begun, or its
// countdown or rewrite wait is over): done, failed (with the printer's error as the report has
// it), or interrupted, and how long it took. A step done closes every earlier run's unfinished
// step of that printer and kind (its unfinished record).
void HistoryStepEnd(RunHistory* history, const RunReport* report, uint16_t n, StepResult result);

// A readout of printer n showed `record`: the versions it now runs.
void HistoryShownVersions(RunHistory* history, const RunReport* report, uint16_t n,
                          const uint8_t* record);

#endif
