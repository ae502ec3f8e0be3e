// The run report: what the run did, printer by printer, kept as it happens, and written as one
// JSON document to the file that the settings' [REPORT] FILEPATH names when they name one. The
// summary at the end of a run and the exit status are told from the same record, so it is kept
// whether a file is asked for or not. Every procedure here is a no-op on a null report.
#ifndef QX40_RECORD_RUN_REPORT_H
#define QX40_RECORD_RUN_REPORT_H

#include <stdint.h>

#include <string>

#include "printerlib/printer_library.h"
#include "record/history_state.h"
#include "settings/upgrade_plan.h"

// What became of one image step of a printer.
enum ReportStep {
    kReportStepNotReached,
    kReportStepNotNamed,
    kReportStepSent,
    kReportStepFailed,
    kReportStepCount
};

enum ReportPrinterOutcome {
    kReportUpgraded,    // the completion line was printed and the readout ran (and, with expected
                        // versions, showed every one of them)
    kReportIncomplete,  // every named image went in, but one or more kinds were not named
    kReportPrinterFailed,
    kReportPrinterInterrupted,
    kReportSkipped,     // not named in [PRINTERS]: no library call at all
    kReportListed,      // an inventory's readout ran
    kReportCurrent,     // shows every expected version: left alone, or so found by an inventory
    kReportMismatch,    // a kind shows another version than expected
    kReportUnverified,  // the readout failed, so the expected versions could not be checked
    kReportNewer,       // runs a newer version than the upgrade brings: not downgraded
    kReportPlanned,     // --plan: would take its images
    kReportPrinterOutcomeCount
};

enum ReportRunOutcome { kRunRunning, kRunCompleted, kRunFailed, kRunInterrupted, kRunOutcomeCount };

typedef struct PrinterReport {
    PrinterSerial serial;
    ReportPrinterOutcome outcome;
    ReportStep steps[kImageKindCount];
    // When each image step began (its transfer) and ended (its countdown or rewrite wait, or
    // the failure), UTC to the millisecond; empty for a step that did not.
    char stepStarted[kImageKindCount][32];
    char stepEnded[kImageKindCount][32];
    // The printer's first failure, in an image step ("USB", ...), "selection" or "readout": a
    // library code with its text, or the tool's own error line without "Error: ".
    int hasError;
    char errorStep[16];
    int errorHasCode;
    LibraryCode errorCode;
    char errorText[kPathBufferSize];
    int hasFirmware;  // the readout printed `firmware`
    uint8_t firmware[kEngineInfoLength];
} PrinterReport;

// A failure with its library code (when it has one) and its text: for a printer, or for the run.
typedef struct ReportedError {
    int present;
    int hasCode;
    LibraryCode code;
    char text[kPathBufferSize];
} ReportedError;

enum { kMaxRunWarnings = 12, kRunWarningSize = 2 * kPathBufferSize };

typedef struct RunReport {
    const UpgradePlan* plan;         // null until the run starts (or start-up stops)
    int writes;                      // the settings name a file for the report
    int startupFailed;               // the run never got past start-up: no image is listed
    char library[kLibraryPathSize];  // the printer library loaded, or empty
    int rehearsal;                   // it is our simulator: no real printer is touched
    ReportedError error;             // the run's own failure, before any printer
    char started[24];
    char ended[24];  // empty while running
    ReportRunOutcome outcome;
    int listed;  // the printers were listed: `detected` and `printers` are shown
    uint16_t detected;
    PrinterSerial detectedSerials[kMaxPrinters];  // the list the run went by
    uint16_t reached;                             // printers[0 .. reached - 1] are shown
    PrinterReport printers[kMaxPrinters];
    int missing[kMaxChosenPrinters];  // the plan's chosen printers that the list lacks
    int writeFailed;                  // a write of the file failed: said once already
    char writeFailure[160];           // why the first that failed did, in the system's words
    // The run's own warnings beside the settings' (about its history), each as its console
    // line without "Warning: "; `warningsMore` of them did not fit.
    char warnings[kMaxRunWarnings][kRunWarningSize];
    int warningCount;
    int warningsMore;
    RunHistory history;
} RunReport;

// Starts the report of a run of `plan` and writes its first document. Answers 1 when the run may
// go on: no report file was asked for, or it was written; 0 after printing the error line.
int RecordRunStart(RunReport* report, const UpgradePlan* plan);

// The run stops at start-up with the console line `text` (without "Error: "): the report says
// so, and is written once when a file is asked for. `plan` holds what the settings gave before
// the stop (all zeros when they were never read); `bound` is the printer library when it was
// loaded before the stop, or null.
void RecordStartupFailure(RunReport* report, const UpgradePlan* plan, const BoundLibrary* bound,
                          const char* text);

// The run is refused before the printer library is loaded, with the console line `text`,
// because another run holds the computer's printers: recorded as a start-up failure, but the
// file is never written, since it is that other run's.
void RecordRefusedRun(RunReport* report, const UpgradePlan* plan, const char* text);

// The printer library loaded from `path`; `rehearsal` when it is our simulator.
void RecordLibrary(RunReport* report, const char* path, int rehearsal);

// A failure before any printer (the library, the listing): the first failure reported since the
// start is the run's own error.
void RecordRunError(RunReport* report);

// The printers were listed; `count` is the number the run uses, their serials the first entries
// of `list`.
void RecordPrinterList(RunReport* report, const SerialList* list, uint16_t count);

// The plan's chosen printer `index` (in [PRINTERS]) is not among those listed.
void RecordMissingPrinter(RunReport* report, int index);

// The run reaches printer `n` (from 0), whose serial stands at `serial`. The text and code of
// the printer's error are those of the first failure reported since (FirstReportedFailure):
// earlier ones are forgotten here.
void RecordPrinterReached(RunReport* report, uint16_t n, const PrinterSerial* serial);

// An image step of printer n begins, or ends.
void RecordStepStarted(RunReport* report, uint16_t n, ImageKind kind);
void RecordStepEnded(RunReport* report, uint16_t n, ImageKind kind);

// An image of printer n was sent whole, or its transfer failed.
void RecordStepSent(RunReport* report, uint16_t n, ImageKind kind);
void RecordStepFailed(RunReport* report, uint16_t n, ImageKind kind);

// A failure outside a transfer: in the rewrite wait of an image step ("MAIN", ...), in the
// selection ("selection") or in the readout ("readout").
void RecordPrinterFailure(RunReport* report, uint16_t n, const char* step);

// The readout of printer n printed `record`.
void RecordFirmware(RunReport* report, uint16_t n, const uint8_t* record);

// Printer n is done with: its outcome, then a new document.
void RecordPrinterEnd(RunReport* report, uint16_t n, ReportPrinterOutcome outcome);

// The run is over, gone through to its end (kRunCompleted), ended by a failure (kRunFailed) or
// interrupted: the outcome the report tells (see JudgeRun), the time, and the last document.
void RecordRunEnd(RunReport* report, ReportRunOutcome ended);

// A warning of the run's own, `text` without "Warning: ", for the report and the summary.
void RecordRunWarning(RunReport* report, const char* text);

// The report as one JSON document, UTF-8, keys in their fixed order.
std::string RunReportDocument(const RunReport* report);

// The report's words for a run's outcome, a printer's and an image step.
const char* ReportRunOutcomeText(ReportRunOutcome outcome);
const char* ReportPrinterOutcomeText(ReportPrinterOutcome outcome);
const char* ReportStepText(ReportStep step);

// `"serial": "QX4A0245", "serial_hex": "5158344130323435"`: a printer's serial as the report and
// the history write it, its bytes up to a zero byte and all eight in hex.
std::string SerialMembers(const PrinterSerial& serial);

#endif
