// The run report: what the run did, printer by printer, kept as it happens, and written as one
// JSON document to the file that the settings' [REPORT] FILEPATH names when they name one. The
// summary at the end of a run and the exit status are told from the same record, so it is kept
// whether a file is asked for or not. Every procedure here is a no-op on a null report.
#ifndef QX40_RECORD_RUN_REPORT_H
#define QX40_RECORD_RUN_REPORT_H

#include <stdint.h>

#include <string>

#include "printerlib/printer_library.h"
#include "record/report_types.h"
#include "settings/upgrade_plan.h"

// Starts the report of a run of `plan`, running; nothing is written yet.
void ReportRunStart(RunReport* report, const UpgradePlan* plan);

// The run keeps its history at `path`, a full path.
void ReportHistory(RunReport* report, const char* path);

// Writes the document when a file is asked for. Answers 1 when no file was asked for, or it was
// written; 0 after printing the error line (once a run).
int WriteRunReport(RunReport* report);

// The run stops at start-up with the console line `text` (without "Error: "): the report says
// so, and is written once when a file is asked for. `plan` holds what the settings gave before
// the stop (all zeros when they were never read); `bound` is the printer library when it was
// loaded before the stop, or null.
void ReportStartupFailure(RunReport* report, const UpgradePlan* plan, const BoundLibrary* bound,
                          const char* text);

// The run is refused before the printer library is loaded, with the console line `text`,
// because another run holds the computer's printers: recorded as a start-up failure, but the
// file is never written, since it is that other run's.
void ReportRefusedRun(RunReport* report, const UpgradePlan* plan, const char* text);

// The printer library loaded from `path`; `rehearsal` when it is our simulator.
void ReportLibrary(RunReport* report, const char* path, int rehearsal);

// A failure before any printer (the library, the listing): the first failure reported since the
// start is the run's own error.
void ReportRunError(RunReport* report);

// The printers were listed; `count` is the number the run uses, their serials the first entries
// of `list`.
void ReportPrinterList(RunReport* report, const SerialList* list, uint16_t count);

// The plan's chosen printer `index` (in [PRINTERS]) is not among those listed.
void ReportMissingPrinter(RunReport* report, int index);

// The run reaches printer `n` (from 0), whose serial stands at `serial`. The text and code of
// the printer's error are those of the first failure reported since (FirstReportedFailure):
// earlier ones are forgotten here.
void ReportPrinterReached(RunReport* report, uint16_t n, const PrinterSerial* serial);

// An image step of printer n begins, or ends.
void ReportStepStarted(RunReport* report, uint16_t n, ImageKind kind);
void ReportStepEnded(RunReport* report, uint16_t n, ImageKind kind);

// An image of printer n was sent whole, or its transfer failed.
void ReportStepSent(RunReport* report, uint16_t n, ImageKind kind);
void ReportStepFailed(RunReport* report, uint16_t n, ImageKind kind);

// A failure outside a transfer: in the rewrite wait of an image step ("MAIN", ...), in the
// selection ("selection") or in the readout ("readout").
void ReportPrinterFailure(RunReport* report, uint16_t n, const char* step);

// The readout of printer n printed `record`.
void ReportFirmware(RunReport* report, uint16_t n, const uint8_t* record);

// Printer n is done with: its outcome, then a new document.
void ReportPrinterEnd(RunReport* report, uint16_t n, ReportPrinterOutcome outcome);

// The run is over, gone through to its end (kRunCompleted), ended by a failure (kRunFailed) or
// interrupted: the outcome the report tells (see JudgeRun) and the time; the last document is
// for the caller to write.
void ReportRunEnd(RunReport* report, ReportRunOutcome ended);

// A warning of the run's own, `text` without "Warning: ", for the report and the summary.
void ReportRunWarning(RunReport* report, const char* text);

// The report as one JSON document, UTF-8, keys in their fixed order.
std::string RunReportDocument(const RunReport* report);

// The report's words for a run's outcome, a printer's and an image step.
const char* ReportRunOutcomeText(ReportRunOutcome outcome);
const char* ReportPrinterOutcomeText(ReportPrinterOutcome outcome);
const char* ReportStepText(ReportStep step);

#endif
