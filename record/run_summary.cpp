/*
 * Tells a finished run on the console, from its report alone. PrintRunSummary has JudgeRun turn
 * the report into a RunVerdict, then prints the printers, the serials not connected, the warnings
 * and the result, in that order. The printer lines read the report's entries, while PrintResult
 * and its helpers see only the verdict's counts. The report is only read, and its outcome must be
 * final before the call.
 */
#include "record/run_summary.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "record/run_verdict.h"
#include "steps/printer_listing.h"

namespace {

void PrintPrinterLine(const RunReport* report, uint16_t n) {
    char serial[kSerialLength + 1];
    // The run fills `printers` only up to `reached`, so the serial of a later printer comes from
    // the detected list.
    if (n >= report->reached) {
        SerialText(&report->detectedSerials[n], serial);
        PlatformPrint("  No%d [%s] not reached\n", n + 1, serial);
        return;
    }
    const PrinterReport& printer = report->printers[n];
    SerialText(&printer.serial, serial);
    const char* outcome = ReportPrinterOutcomeText(printer.outcome);
    if (!printer.hasError) {
        PlatformPrint("  No%d [%s] %s\n", n + 1, serial, outcome);
    } else if (printer.errorHasCode) {
        PlatformPrint("  No%d [%s] %s at %s, code %u: %s\n", n + 1, serial, outcome,
                      printer.errorStep, static_cast<unsigned>(printer.errorCode),
                      printer.errorText);
    } else {
        PlatformPrint("  No%d [%s] %s at %s: %s\n", n + 1, serial, outcome, printer.errorStep,
                      printer.errorText);
    }
}

struct ResultPart {
    int count;
    const char* what;
};

// "Result: done: 2 upgraded, 1 already current.", with only the parts that are not zero, or
// `none` when all are.
void PrintParts(const char* how, const ResultPart* parts, size_t count, const char* none) {
    char text[256] = "";
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].count == 0) continue;
        const size_t used = strlen(text);
        // Each part is appended after the text so far, with a comma before all but the first: an
        // upgrade with 2 upgraded, 0 current and 1 incomplete gives "2 upgraded, 1 with only some
        // images".
        snprintf(text + used, sizeof text - used, "%s%d %s", used > 0 ? ", " : "", parts[i].count,
                 parts[i].what);
    }
    PlatformPrint("Result: %s: %s.\n", how, text[0] != '\0' ? text : none);
}

void PrintDone(const RunVerdict& v) {
    const ResultPart parts[] = {{v.upgraded, "upgraded"},
                                {v.current, "already current"},
                                {v.incomplete, "with only some images"},
                                {v.skipped, "left as they are"}};
    PrintParts("done", parts, sizeof parts / sizeof parts[0], "no printer to upgrade");
}

void PrintPlanned(const RunVerdict& v) {
    const ResultPart parts[] = {{v.planned, "would be upgraded"},
                                {v.current, "already current"},
                                {v.skipped, "left as they are"}};
    PrintParts("plan", parts, sizeof parts / sizeof parts[0], "no printer to upgrade");
}

// The outcome is tested before the kind of run, so a failed or interrupted inventory or plan gets
// the FAILED or INTERRUPTED line and not its own.
void PrintResult(const RunVerdict& v) {
    const char* notDoneText = v.inventory ? "not read"
                              : v.preview ? "would not be upgraded"
                                          : "not upgraded";
    // Missing serials join both numbers here, while DescribeFailedRun tells them apart: two
    // printers listed, one of them failed, and a third serial not connected make "2 of 3
    // printer(s) not upgraded".
    const int notDone = v.notDone + v.missing;
    const int all = v.toTouch + v.missing;
    if (v.outcome == kRunFailed || v.outcome == kRunInterrupted) {
        const char* how = v.outcome == kRunFailed ? "FAILED" : "INTERRUPTED";
        if (!v.listed) {
            PlatformPrint("Result: %s: no printer was reached.\n", how);
        } else if (v.outcome == kRunFailed && v.want != kWantNothing) {
            // JudgeRun sets a want for an interrupted run too, but only a failed one is explained
            // by it; the interrupted one goes on to the counts.
            PlatformPrint("Result: FAILED: %s.\n", RunWantText(v.want));
        } else {
            PlatformPrint("Result: %s: %d of %d printer(s) %s.\n", how, notDone, all, notDoneText);
        }
    } else if (v.inventory) {
        PlatformPrint("Result: inventory of %d printer(s).\n", v.toTouch);
    } else if (v.preview) {
        PrintPlanned(v);
    } else if (v.toTouch > 0 && v.upgraded == v.toTouch) {
        // Skipped printers are not in toTouch, so they don't prevent this line. The test for more
        // than zero keeps a run with nothing to touch from claiming "all 0".
        PlatformPrint("Result: all %d printer(s) upgraded.\n", v.toTouch);
    } else {
        PrintDone(v);
    }
}

}  // namespace

void PrintRunSummary(const RunReport* report) {
    if (report == nullptr || report->plan == nullptr || !report->plan->summary) return;
    RunVerdict verdict;
    // JudgeRun hands interrupted and failed back unchanged and checks completed against the
    // counts, so an outcome it has already judged on this report comes out the same.
    JudgeRun(report, report->outcome, &verdict);
    // A rehearsal's verdict is never read as a real upgrade's, even from its last lines alone.
    PlatformPrint("%s",
                  report->rehearsal ? "Summary (rehearsal: simulated printers):\n" : "Summary:\n");
    if (verdict.listed) {
        for (uint16_t n = 0; n < report->detected; ++n) PrintPrinterLine(report, n);
        const PrinterChoice& choice = report->plan->printers;
        for (int i = 0; i < choice.count; ++i) {
            // `missing` runs parallel to the plan's chosen printers: one index picks the flag and
            // the serial as given.
            if (report->missing[i]) PlatformPrint("  [%s] not connected\n", choice.given[i]);
        }
    }
    const SettingsWarnings& warnings = report->plan->warnings;
    // The settings' warnings are printed as they are stored; the run's own, below, are kept
    // without "Warning: " and get it here.
    for (int i = 0; i < warnings.count; ++i) PlatformPrint("  %s\n", warnings.lines[i]);
    if (warnings.more > 0) {
        PlatformPrint("  Warning: %d more like these.\n", warnings.more);
    }
    for (int i = 0; i < report->warningCount; ++i) {
        PlatformPrint("  Warning: %s\n", report->warnings[i]);
    }
    if (report->warningsMore > 0) {
        PlatformPrint("  Warning: %d more like these.\n", report->warningsMore);
    }
    // The report is read where the console is not: one that could not be written is said here.
    if (report->writeFailed) {
        PlatformPrint("  Warning: the report %s could not be written: %s.\n",
                      report->plan->reportPath, report->writeFailure);
    }
    PrintResult(verdict);
}
