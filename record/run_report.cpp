#include "record/run_report.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "record/run_verdict.h"
#include "record/utc_time.h"
#include "steps/error_text.h"

namespace {

bool Active(const RunReport* report) {
    return report != nullptr && report->plan != nullptr;
}

PrinterReport* Printer(RunReport* report, uint16_t n) {
    return Active(report) && n < report->reached ? &report->printers[n] : nullptr;
}

// Writes the document when a file is asked for; answers 0 when that failed. A failure is said
// once, on the console, and kept with its reason for the summary and the exit status; the file
// stays the last document written whole.
int Write(RunReport* report) {
    if (!report->writes) return 1;
    const std::string document = RunReportDocument(report);
    char reason[sizeof report->writeFailure];
    if (PlatformWriteFileWhole(report->plan->reportPath, document.data(), document.size(), reason,
                               sizeof reason)) {
        return 1;
    }
    if (report->writeFailed) return 0;
    report->writeFailed = 1;
    memcpy(report->writeFailure, reason, sizeof reason);
    // Where the file was to be, whatever folder the tool was started in, and why not.
    char fullPath[kPathBufferSize];
    PlatformFullPath(report->plan->reportPath, fullPath, sizeof fullPath);
    PlatformPrint("Error: cannot write the report file %s: %s.\n", fullPath, reason);
    return 0;
}

// The printer's first failure, from what was reported since it was reached.
void TakeFailure(PrinterReport* printer, const char* step) {
    const ReportedFailure* failure = FirstReportedFailure();
    if (printer->hasError || !failure->present) return;
    printer->hasError = 1;
    snprintf(printer->errorStep, sizeof printer->errorStep, "%s", step);
    printer->errorHasCode = failure->hasCode;
    printer->errorCode = failure->code;
    snprintf(printer->errorText, sizeof printer->errorText, "%s", failure->text);
}

// A report of `plan`, with nothing recorded yet; answers whether a file is asked for.
bool Begin(RunReport* report, const UpgradePlan* plan) {
    memset(report, 0, sizeof *report);
    report->plan = plan;
    report->writes = plan->reportPath[0] != '\0' && strcmp(plan->reportPath, NO_IMAGE_PATH) != 0;
    UtcNow(report->started, sizeof report->started);
    return report->writes != 0;
}

void CopyError(ReportedError* error, int hasCode, LibraryCode code, const char* text) {
    error->present = 1;
    error->hasCode = hasCode;
    error->code = code;
    snprintf(error->text, sizeof error->text, "%s", text);
}

// A run that never got past start-up, with the console line `text`.
void BeginStartupFailure(RunReport* report, const UpgradePlan* plan, const char* text) {
    Begin(report, plan);
    report->startupFailed = 1;
    CopyError(&report->error, 0, 0, text);
    report->outcome = kRunFailed;
    UtcNow(report->ended, sizeof report->ended);
}

}  // namespace

int WriteRunReport(RunReport* report) {
    return Active(report) ? Write(report) : 1;
}

void ReportRunStart(RunReport* report, const UpgradePlan* plan) {
    if (report == nullptr) return;
    Begin(report, plan);
    report->outcome = kRunRunning;
}

void ReportHistory(RunReport* report, const char* path) {
    if (Active(report)) snprintf(report->historyPath, sizeof report->historyPath, "%s", path);
}

void ReportStartupFailure(RunReport* report, const UpgradePlan* plan, const BoundLibrary* bound,
                          const char* text) {
    if (report == nullptr) return;
    BeginStartupFailure(report, plan, text);
    if (bound != nullptr && bound->handle != nullptr) {
        ReportLibrary(report, bound->path, bound->rehearsal != kNoRehearsal);
    }
    Write(report);
}

void ReportRefusedRun(RunReport* report, const UpgradePlan* plan, const char* text) {
    if (report == nullptr) return;
    BeginStartupFailure(report, plan, text);
    report->writes = 0;
}

void ReportLibrary(RunReport* report, const char* path, int rehearsal) {
    if (!Active(report)) return;
    snprintf(report->library, sizeof report->library, "%s", path);
    report->rehearsal = rehearsal;
}

void ReportRunError(RunReport* report) {
    const ReportedFailure* failure = FirstReportedFailure();
    if (!Active(report) || report->error.present || !failure->present) return;
    CopyError(&report->error, failure->hasCode, failure->code, failure->text);
}

void ReportPrinterList(RunReport* report, const SerialList* list, uint16_t count) {
    if (!Active(report)) return;
    report->listed = 1;
    report->detected = count < kMaxPrinters ? count : static_cast<uint16_t>(kMaxPrinters);
    memcpy(report->detectedSerials, list->entries, sizeof report->detectedSerials);
}

void ReportMissingPrinter(RunReport* report, int index) {
    if (Active(report) && index >= 0 && index < kMaxChosenPrinters) report->missing[index] = 1;
}

void ReportPrinterReached(RunReport* report, uint16_t n, const PrinterSerial* serial) {
    ForgetReportedFailure();
    if (!Active(report) || n >= kMaxPrinters) return;
    PrinterReport* printer = &report->printers[n];
    memset(printer, 0, sizeof *printer);
    printer->serial = *serial;
    // Until it ends, a printer stands as the run would leave it if it stopped now: a document
    // written meanwhile (another printer's end, side by side) never calls it upgraded.
    printer->outcome = kReportPrinterInterrupted;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(report->plan, static_cast<ImageKind>(k));
        printer->steps[k] = SlotNamesImage(slot) ? kReportStepNotReached : kReportStepNotNamed;
    }
    report->reached = static_cast<uint16_t>(n + 1);
}

void ReportStepStarted(RunReport* report, uint16_t n, ImageKind kind) {
    PrinterReport* printer = Printer(report, n);
    if (printer != nullptr) {
        UtcNowToTheMillisecond(printer->stepStarted[kind], sizeof printer->stepStarted[kind]);
    }
}

void ReportStepEnded(RunReport* report, uint16_t n, ImageKind kind) {
    PrinterReport* printer = Printer(report, n);
    if (printer != nullptr && printer->stepStarted[kind][0] != '\0') {
        UtcNowToTheMillisecond(printer->stepEnded[kind], sizeof printer->stepEnded[kind]);
    }
}

void ReportStepSent(RunReport* report, uint16_t n, ImageKind kind) {
    PrinterReport* printer = Printer(report, n);
    if (printer != nullptr) printer->steps[kind] = kReportStepSent;
}

void ReportStepFailed(RunReport* report, uint16_t n, ImageKind kind) {
    PrinterReport* printer = Printer(report, n);
    if (printer == nullptr) return;
    printer->steps[kind] = kReportStepFailed;
    TakeFailure(printer, ImageKindName(kind));
}

void ReportPrinterFailure(RunReport* report, uint16_t n, const char* step) {
    PrinterReport* printer = Printer(report, n);
    if (printer != nullptr) TakeFailure(printer, step);
}

void ReportFirmware(RunReport* report, uint16_t n, const uint8_t* record) {
    PrinterReport* printer = Printer(report, n);
    if (printer == nullptr) return;
    printer->hasFirmware = 1;
    memcpy(printer->firmware, record, kEngineInfoLength);
}

void ReportPrinterEnd(RunReport* report, uint16_t n, ReportPrinterOutcome outcome) {
    PrinterReport* printer = Printer(report, n);
    if (printer == nullptr) return;
    printer->outcome = outcome;
    Write(report);  // the run goes on after a failure
}

void ReportRunEnd(RunReport* report, ReportRunOutcome ended) {
    if (!Active(report)) return;
    RunVerdict verdict;
    JudgeRun(report, ended, &verdict);
    report->outcome = verdict.outcome;
    // A run that failed at its printers, or for want of one, says why in one line.
    if (verdict.outcome == kRunFailed && !report->error.present) {
        char why[kPathBufferSize];
        DescribeFailedRun(report, &verdict, why, sizeof why);
        CopyError(&report->error, 0, 0, why);
    }
    UtcNow(report->ended, sizeof report->ended);
}

void ReportRunWarning(RunReport* report, const char* text) {
    if (!Active(report)) return;
    if (report->warningCount == kMaxRunWarnings) {
        ++report->warningsMore;
        return;
    }
    snprintf(report->warnings[report->warningCount++], kRunWarningSize, "%s", text);
}
