// The run report's records, which the history of the run reads too: what the run did, printer by
// printer, as it happens.
#ifndef QX40_RECORD_REPORT_TYPES_H
#define QX40_RECORD_REPORT_TYPES_H

#include <stdint.h>

#include "printerlib/printer_library.h"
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
    char historyPath[kPathBufferSize];  // the history the run keeps, or empty
} RunReport;

#endif
