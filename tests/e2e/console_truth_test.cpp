// What a technician reads is the truth: a failed rewrite is said, a mistyped name stops the tool
// or is warned of, expected versions are checked after any set of images, the run's outcome is
// told from every printer, and on request a summary and an exit status say how the run went.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/report_reading.h"
#include "e2e/terminal.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

const char kReport[] = "[REPORT]\nFILEPATH=report.json\n";
const char kReportWithSummary[] = "[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n";

// The simulator's own programs, as a printer shows them before it takes an image.
const Block kOldMain{"QX40MAIN", "MAIN CONTROLLER", "2025/03/14", "02.12"};
const Block kOldDsp{"QX40DSP", "IMAGE PROCESSOR", "2025/03/10", "01.05"};
const Block kOldUsb{"QX40USB", "USB CONTROLLER", "2025/02/03", "01.07"};
const Block kOldTable{"QX40TBL", "COLOR TABLE", "2025/01/20", "00.03"};

class ConsoleTruth : public ReportingEndToEnd {
protected:
    // Runs the tool with fresh settings and a fresh journal and report; answers its result.
    ToolResult RunFresh(const std::string& settings, const std::string& scenario,
                        const std::string& args = "upgrade.ini") {
        Settings(settings);
        Scenario(scenario);
        std::filesystem::remove(dir_ + "/journal.txt");
        std::filesystem::remove(dir_ + "/report.json");
        const ToolResult result = RunToolIn(dir_, args);
        EXPECT_EQ(result.err, "");
        return result;
    }
};

// The first printer's output of a four-image run up to the wait after `kind`, which fails.
std::string UpToTheWaitAfter(Kind kind) {
    const struct {
        Kind kind;
        const char* path;
        std::string progress;
    } steps[] = {{kMain, "main.fw", Progress({70000})},
                 {kDsp, "dsp.fw", Progress({5000})},
                 {kTable, "table.fw", Progress({3000})}};
    std::string out = PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") +
                      Progress({4096, 8192, 10000}) + Finished(kUsb) + CountdownZero();
    for (const auto& step : steps) {
        out += Announce(step.kind, step.path) + step.progress + Finished(step.kind);
        if (step.kind == kind) return out + WaitLines(1);
        out += Wait(1);
    }
    return out;
}

// A printer that answers "USB communication error" to both queries of its first cycle in the
// wait after `kind`: the wait ends on the second, and the run says so, then ends.
TEST_F(ConsoleTruth, AFailedRewriteIsSaidAtEveryWaitedKind) {
    struct Case {
        Kind kind;
        const char* name;
        int at;  // the status query (from 1) that its wait begins with
    };
    for (const Case& c : {Case{kMain, "MAIN", 1}, Case{kDsp, "DSP", 2}, Case{kTable, "TABLE", 3}}) {
        SCOPED_TRACE(c.name);
        MakeFourImages();
        const ToolResult result = RunFresh(
            std::string(kAllFour) + kReport,
            "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[FAULT1]\nOP=PrnGetStatus\nACTION=STATUS\nVALUE=2600\n"
            "TIMES=2\nAT=" +
                std::to_string(c.at) + "\n");
        EXPECT_EQ(result.out, Header() + Counts(2) + UpToTheWaitAfter(c.kind) +
                                  FailedRewrite(2600, "USB communication error", c.kind));
        EXPECT_EQ(result.status, 0);
        const json report = Report();
        EXPECT_EQ(report["outcome"], "failed");
        EXPECT_EQ(report["error"], json({{"text", "2 of 2 printer(s) not upgraded"}}));
        EXPECT_EQ(report["printers"][0]["steps"][c.name], "sent");
        EXPECT_EQ(report["printers"][0]["error"],
                  json({{"step", c.name}, {"code", 2600}, {"text", "USB communication error"}}));
    }
}

// Settings of no image for one printer, with `extra` after them: a run that lists None four
// times and selects the printer.
std::string NoImages(const std::string& extra) {
    return "[TIME]\nDISP_WAIT_TIME=0\n" + extra;
}

const std::string kNoImageRun = Banner() + FileList("None", "None", "None", "None");
const std::string kOnePrinterOfNothing = Counts(1) + PrinterLine(1, "QX421001") + NotNamed(kUsb) +
                                         NotNamed(kMain) + NotNamed(kDsp) + NotNamed(kTable) + "\n";

// A name the tool does not know: where the run would silently lose what was meant, it stops
// before any library call; where it only ignores something, a warning after the file list.
TEST_F(ConsoleTruth, NamesTheToolDoesNotKnowStopItOrAreWarnedOf) {
    struct Case {
        const char* what;
        std::string settings;
        std::string line;  // the error line, or the warning lines
        bool stops;
    };
    const std::string stop = "Error: The settings file names ";
    const Case cases[] = {
        {"a key of [PRINTERS] mistyped", NoImages("[PRINTERS]\nSERIAL=QX421001\n"),
         stop + "SERIAL in [PRINTERS], which is not a setting; did you mean SERIALS?\n", true},
        {"a key of [PRINTERS] near nothing", NoImages("[PRINTERS]\nSERIALS=QX421001\nCOLOR=red\n"),
         stop + "COLOR in [PRINTERS], which is not a setting.\n", true},
        {"[VERSIONS] mistyped", NoImages("[VERSION]\nMAIN=03.02\n"),
         stop + "[VERSION], which is not a section; did you mean [VERSIONS]?\n", true},
        {"[REPORT] mistyped", NoImages("[REPORTS]\nFILEPATH=r.json\n"),
         stop + "[REPORTS], which is not a section; did you mean [REPORT]?\n", true},
        {"WAIT_LIMIT mistyped alone", NoImages("WAIT_LIMT=3\n"),
         stop + "WAIT_LIMT in [TIME], which is not a setting; did you mean WAIT_LIMIT?\n", true},
        {"FILEPATH mistyped alone", NoImages("[MAIN]\nFILEPAHT=main.fw\n"),
         stop + "FILEPAHT in [MAIN], which is not a setting; did you mean FILEPATH?\n", true},
        {"SHA256 mistyped alone", NoImages("[DSP]\nFILEPATH=None\nSHA265=00\n"),
         stop + "SHA265 in [DSP], which is not a setting; did you mean SHA256?\n", true},
        {"a mistyped key whose real key is only in a repeated section",
         NoImages("WAIT_LIMT=5\n[TIME]\nWAIT_LIMIT=5\n"),
         stop + "WAIT_LIMT in [TIME], which is not a setting; did you mean WAIT_LIMIT?\n", true},
        {"a key in another section's place", NoImages("[MAIN]\nWAIT_LIMIT=5\n"),
         stop + "WAIT_LIMIT in [MAIN], which is not a setting; did you mean it in [TIME]?\n", true},
        {"a kind's version outside [VERSIONS]", NoImages("[USB]\nMAIN=03.02\n"),
         stop + "MAIN in [USB], which is not a setting; did you mean it in [VERSIONS]?\n", true},
        {"a known key before the first section", "FILEPATH=main.fw\n" + NoImages(""),
         stop + "FILEPATH before any section; did you mean it in [USB], [MAIN], [DSP], [TABLE] "
                "or [REPORT]?\n",
         true},
        {"SUMMARY other than 0 or 1", NoImages("[REPORT]\nSUMMARY=yes\n"),
         "Error: SUMMARY in [REPORT] is yes; it takes only 0 or 1.\n", true},
        {"EXIT_STATUS other than 0 or 1", NoImages("[REPORT]\nEXIT_STATUS=2\n"),
         "Error: EXIT_STATUS in [REPORT] is 2; it takes only 0 or 1.\n", true},
        {"PARALLEL other than 0 or 1", NoImages("[PRINTERS]\nPARALLEL=2\n"),
         "Error: PARALLEL in [PRINTERS] is 2; it takes only 0 or 1.\n", true},
        {"a near miss beside its key", NoImages("[MAIN]\nFILEPATH=None\nFILEPAHT=x.fw\n"),
         "Warning: FILEPAHT in [MAIN] is not a setting and is ignored; did you mean FILEPATH?\n",
         false},
        {"a key near nothing", NoImages("[TABLE]\nNOTE=spare\n"),
         "Warning: NOTE in [TABLE] is not a setting and is ignored.\n", false},
        {"a section mistyped, its real one absent", NoImages("[MIAN]\nFILEPATH=main.fw\n"),
         stop + "[MIAN]; did you mean [MAIN]?\n", true},
        {"a section mistyped beside its real one",
         NoImages("[MAIN]\nFILEPATH=None\n[MIAN]\nFILEPATH=main.fw\n"),
         "Warning: [MIAN] is not a section and is ignored; did you mean [MAIN]?\n", false},
        {"a section mistyped beside its real one, with a key the real one lacks",
         NoImages("[MAIN]\nFILEPATH=None\n[MIAN]\nFILEPATH=None\nRESET=1\n"),
         stop + "RESET in [MIAN], which is not a section; did you mean [MAIN]?\n", true},
        {"a section mistyped before its real one, with a key the real one lacks",
         NoImages("[TABEL]\nSHA256=00\n[TABLE]\nFILEPATH=None\n"),
         stop + "SHA256 in [TABEL], which is not a section; did you mean [TABLE]?\n", true},
        {"a key lacking only in the real section's first occurrence",
         NoImages("[MAIN]\nFILEPATH=None\n[MAIN]\nRESET=1\n[MIAN]\nRESET=1\n"),
         stop + "RESET in [MIAN], which is not a section; did you mean [MAIN]?\n", true},
        {"a section mistyped beside its real one, with a key neither reads",
         NoImages("[MAIN]\nFILEPATH=None\n[MIAN]\nNOTE=spare\n; RESET=1\n"),
         "Warning: [MIAN] is not a section and is ignored; did you mean [MAIN]?\n", false},
        {"a section mistyped before its real one",
         NoImages("[TABEL]\nFILEPATH=table.fw\n[TABLE]\nFILEPATH=None\n"),
         "Warning: [TABEL] is not a section and is ignored; did you mean [TABLE]?\n", false},
        {"a section as near to two names: the first of the table", NoImages("[DSB]\nRESET=1\n"),
         stop + "[DSB]; did you mean [USB]?\n", true},
        {"a section as near to two names, the first of them there",
         NoImages("[USB]\nFILEPATH=None\n[DSB]\nRESET=1\n"),
         "Warning: [DSB] is not a section and is ignored; did you mean [USB]?\n", false},
        {"a long name cut before a character, never inside it",
         NoImages("[TABLE]\n" + std::string(39, 'N') + "\xC3\xA9N=1\n"),
         "Warning: " + std::string(39, 'N') + "... in [TABLE] is not a setting and is ignored.\n",
         false},
        {"a key given twice", "[TIME]\nDISP_WAIT_TIME=0\nDISP_WAIT_TIME=5\n",
         "Warning: DISP_WAIT_TIME in [TIME] is given twice; the first is used.\n", false},
        {"a key given twice alike", "[TIME]\nDISP_WAIT_TIME=0\nDISP_WAIT_TIME=0\n", "", false},
        {"a section given twice", NoImages("[MAIN]\nFILEPATH=None\n[MAIN]\nFILEPATH=main.fw\n"),
         "Warning: [MAIN] is given twice; the first is used.\n", false},
        {"names left alone",
         NoImages("; a comment\n# another\n[USB]\nRESET=1\n; FILEPAHT=x\n[INFO]\nWHO=me\n"
                  "[TIME]\nDISP_WAIT_TIME=0\n[MAIN]\nFILEPATH=None\n[MAIN]\nFILEPATH=None\n"),
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult result = RunFresh(c.settings, "[FLEET]\nCOUNT=1\n");
        if (c.stops) {
            EXPECT_EQ(result.out, c.line);
            EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
        } else {
            EXPECT_EQ(result.out, kNoImageRun + c.line + kOnePrinterOfNothing);
        }
    }
}

// Warnings also go into the report and the summary; a stop is the report's error.
TEST_F(ConsoleTruth, WarningsAndStopsAreInTheReportAndTheSummary) {
    const std::string warning =
        "Warning: FILEPAHT in [MAIN] is not a setting and is ignored; did you mean FILEPATH?";
    const ToolResult result =
        RunFresh(NoImages(std::string(kReportWithSummary) + "[MAIN]\nFILEPATH=None\nFILEPAHT=x\n"),
                 "[FLEET]\nCOUNT=1\n");
    EXPECT_EQ(result.out, kNoImageRun + warning + "\n" + kOnePrinterOfNothing +
                              "Summary:\n  No1 [QX421001] incomplete\n  " + warning +
                              "\nResult: FAILED: the settings name no image.\n");
    json report = Report();
    EXPECT_EQ(report["warnings"], json::array({warning.substr(9)}));
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["error"], json({{"text", "the settings name no image"}}));

    // A second settings file on the command line is warned of as the settings' own names are.
    const std::string extra = "Warning: Only the first settings file is read; b.ini is left alone.";
    const ToolResult twoFiles =
        RunFresh(NoImages(kReportWithSummary), "[FLEET]\nCOUNT=1\n", "upgrade.ini b.ini");
    EXPECT_EQ(twoFiles.out, kNoImageRun + extra + "\n" + kOnePrinterOfNothing +
                                "Summary:\n  No1 [QX421001] incomplete\n  " + extra +
                                "\nResult: FAILED: the settings name no image.\n");
    EXPECT_EQ(Report()["warnings"], json::array({extra.substr(9)}));

    RunFresh(std::string(kReport) + "[PRINTERS]\nSERIAL=QX421001\n", "[FLEET]\nCOUNT=1\n");
    report = Report();
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["error"],
              json({{"text",
                     "The settings file names SERIAL in [PRINTERS], which is not a setting; did "
                     "you mean SERIALS?"}}));
}

// [VERSIONS] with only MAIN named: the printer that took it is read back and checked, without
// the completion line of a full set.
TEST_F(ConsoleTruth, ExpectedVersionsAreCheckedAfterAPartialSet) {
    struct Case {
        const char* what;
        const char* expected;
        const char* printer;  // the printer's scenario keys
        std::string before;   // what the readout before the images says
        std::string after;    // what follows the readout's header
        const char* outcome;
    };
    const std::string readout = Readout(kMainBlock, kOldDsp, kOldUsb, kOldTable);
    const std::string failure = "PINFTAG_ENGID information acquisition failure.\n";
    const Case cases[] = {
        {"matching", "03.0A", "", "",
         readout + "Verified: the printer shows every expected version.\n", "incomplete"},
        {"not matching", "03.02", "", "",
         readout + "Error: The printer shows MAIN version 03.0a, expected 03.02.\n", "mismatch"},
        {"not read", "03.0A", "INFO_FAIL=1\n", failure, failure, "unverified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFourImages();
        const ToolResult result = RunFresh(
            std::string("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n[VERSIONS]\nMAIN=") +
                c.expected + "\n" + kReport,
            std::string("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n[PRINTER1]\n") + c.printer);
        EXPECT_EQ(result.out, Banner() + FileList("None", "main.fw", "None", "None") + Counts(1) +
                                  PrinterLine(1, "QX421001") + c.before + NotNamed(kUsb) +
                                  Announce(kMain, "main.fw") + Progress({70000}) + Finished(kMain) +
                                  Wait(1) + NotNamed(kDsp) + NotNamed(kTable) + c.after + "\n");
        EXPECT_EQ(Report()["printers"][0]["outcome"], c.outcome);
    }
}

// The run's outcome: completed only when every printer to touch ended well and no named serial
// is missing; otherwise failed, with why in one line.
TEST_F(ConsoleTruth, TheRunsOutcomeIsTheTruth) {
    struct Case {
        const char* what;
        std::string settings;
        std::string scenario;
        const char* outcome;
        json error;
    };
    const std::string withVersions = std::string(kAllFour) + kReport;
    const Case cases[] = {
        {"every printer upgraded", withVersions + "[VERSIONS]\nMAIN=03.0a\n",
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n", "completed", nullptr},
        {"every printer shows another version",
         withVersions + "[VERSIONS]\nMAIN=03.02\n",
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n",
         "failed",
         {{"text", "2 of 2 printer(s) not upgraded"}}},
        {"every named serial missing",
         withVersions + "[PRINTERS]\nSERIALS=QX4NOPE1, QX4NOPE2\n",
         "[FLEET]\nCOUNT=2\n",
         "failed",
         {{"text", "2 printers named in the settings are not connected: QX4NOPE1, QX4NOPE2"}}},
        {"a printer failed and a serial missing",
         withVersions + "[PRINTERS]\nSERIALS=QX421001, QX4NOPE1\n",
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[FAULT1]\nOP=PrnSendData\nCODE=2600\n",
         "failed",
         {{"text",
           "1 of 1 printer(s) not upgraded; QX4NOPE1 named in the settings is not connected"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFourImages();
        RunFresh(c.settings, c.scenario);
        const json report = Report();
        EXPECT_EQ(report["outcome"], c.outcome);
        EXPECT_EQ(report["error"], c.error);
    }
}

// The summary's last lines and the exit status for good runs, failed runs and a start-up
// refusal, with the exit status asked for by the option or by the settings: printers left out
// are not among those to touch, a missing serial is.
TEST_F(ConsoleTruth, TheSummaryAndTheExitStatusTellHowTheRunWent) {
    struct Case {
        const char* what;
        std::string settings;
        std::string scenario;
        std::string args;
        std::string tail;  // the end of the output
        int status;
    };
    const std::string summary = std::string(kAllFour) + kReportWithSummary;
    const std::string asked = std::string(kAllFour) + kReportWithSummary + "EXIT_STATUS=1\n";
    const std::string good =
        "Summary:\n  No1 [QX421001] upgraded\n  No2 [QX421002] upgraded\n"
        "Result: all 2 printer(s) upgraded.\n";
    const std::string failed =
        "Summary:\n  No1 [QX421001] upgraded\n"
        "  No2 [QX421002] failed at MAIN, code 3200: Failed to transferring to download start "
        "mode\nResult: FAILED: 1 of 2 printer(s) not upgraded.\n";
    const std::string twoPrinters = "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n";
    const std::string secondFails =
        twoPrinters + "[FAULT1]\nOP=PrnStartDownload\nAT=6\nCODE=3200\n";
    const std::string refused =
        "Error: The printer serial QX4210019 in [PRINTERS] is not a serial.\nSummary:\n"
        "Result: FAILED: no printer was reached.\n";
    const Case cases[] = {
        {"a good run", summary, twoPrinters, "upgrade.ini", good, 0},
        {"a good run, asked by the option", summary, twoPrinters, "--exit-status upgrade.ini", good,
         0},
        {"a failed run", summary, secondFails, "upgrade.ini", failed, 0},
        {"a failed run, asked by the option", summary, secondFails, "--exit-status upgrade.ini",
         failed, 1},
        {"a failed run, asked by the settings", asked, secondFails, "upgrade.ini", failed, 1},
        {"a start-up refusal", asked + "[PRINTERS]\nSERIALS=QX4210019\n", twoPrinters,
         "upgrade.ini", refused, 1},
        {"settings that cannot be opened", "", twoPrinters, "--exit-status upgrde.ini",
         " cannot be opened.\n", 1},
        {"an empty image", "[DSP]\nFILEPATH=empty.fw\n" + std::string(kReportWithSummary),
         twoPrinters, "--exit-status upgrade.ini",
         "empty.fw is empty.\nSummary:\nResult: FAILED: no printer was reached.\n", 1},
        {"a partial set and a printer left alone",
         "[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n[PRINTERS]\nSERIALS=QX421002\n" +
             std::string(kReportWithSummary),
         twoPrinters, "--exit-status upgrade.ini",
         "Summary:\n  No1 [QX421001] skipped\n  No2 [QX421002] incomplete\n"
         "Result: done: 1 with only some images, 1 left as they are.\n",
         0},
        {"an inventory", std::string(kReportWithSummary) + "[VERSIONS]\nMAIN=03.0a\n", twoPrinters,
         "--exit-status --list upgrade.ini",
         "Summary:\n  No1 [QX421001] mismatch at check: The printer shows MAIN version 02.12; "
         "the settings expect 03.0a.\n  No2 [QX421002] mismatch at check: The printer shows "
         "MAIN version 02.12; the settings expect 03.0a.\nResult: inventory of 2 printer(s).\n",
         0},
        {"a printer left alone, the other upgraded", summary + "[PRINTERS]\nSERIALS=QX421002\n",
         twoPrinters, "--exit-status upgrade.ini",
         "Summary:\n  No1 [QX421001] skipped\n  No2 [QX421002] upgraded\n"
         "Result: all 1 printer(s) upgraded.\n",
         0},
        {"no printer connected", summary, "[FLEET]\nCOUNT=0\n", "--exit-status upgrade.ini",
         "Summary:\nResult: FAILED: no printer is connected.\n", 1},
        {"an inventory with no printer connected", kReportWithSummary, "[FLEET]\nCOUNT=0\n",
         "--exit-status --list upgrade.ini", "Summary:\nResult: FAILED: no printer is connected.\n",
         1},
        {"settings that name no image",
         std::string(kReportWithSummary) + "[TIME]\nDISP_WAIT_TIME=0\n", twoPrinters,
         "--exit-status upgrade.ini",
         "Summary:\n  No1 [QX421001] incomplete\n  No2 [QX421002] incomplete\n"
         "Result: FAILED: the settings name no image.\n",
         1},
        {"a named serial missing", summary + "[PRINTERS]\nSERIALS=QX421001, QX4NOPE1\n",
         twoPrinters, "--exit-status upgrade.ini",
         "Summary:\n  No1 [QX421001] upgraded\n  No2 [QX421002] skipped\n  [QX4NOPE1] not "
         "connected\nResult: FAILED: 1 of 2 printer(s) not upgraded.\n",
         1},
        {"an inventory with a failed readout", kReportWithSummary,
         twoPrinters + "[PRINTER1]\nINFO_FAIL=1\n", "--exit-status --list upgrade.ini",
         "Summary:\n  No1 [QX421001] failed at readout: PINFTAG_ENGID information acquisition "
         "failure.\n  No2 [QX421002] listed\nResult: FAILED: 1 of 2 printer(s) not read.\n",
         1},
    };
    Image("empty.fw", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFourImages();
        const ToolResult result = RunFresh(c.settings, c.scenario, c.args);
        ASSERT_GE(result.out.size(), c.tail.size()) << result.out;
        EXPECT_EQ(result.out.substr(result.out.size() - c.tail.size()), c.tail) << result.out;
        EXPECT_EQ(result.status, c.status);
    }
}

// The summary ends an interrupted run too, before the stop's own lines; the exit status is the
// interrupt's.
TEST_F(ConsoleTruth, AnInterruptedRunIsSummedUpBeforeItsStop) {
    MakeFourImages();
    Settings(std::string(kAllFour) + kReportWithSummary);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\nCALL_DELAY_MS=50\n");
    const RunningTool tool = StartToolIn(dir_, "--exit-status upgrade.ini");
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetStatus", 1));
    SignalTool(tool, "INT");
    const FinishedTool done = FinishTool(tool, 60);
    const std::string tail =
        "Summary:\n  No1 [QX421001] interrupted\n  No2 [QX421002] not reached\n"
        "Result: INTERRUPTED: 2 of 2 printer(s) not upgraded.\n" +
        Stopped() + StillRewriting();
    const std::string& out = done.result.out;
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(done.status, IsTwinRun() ? 0x3A : 130);
}

// Serials as people type them: letter case does not count, and a serial named twice in two
// cases, as text or in hex, is one printer, and missing once.
TEST_F(ConsoleTruth, SerialsAreMatchedAsPeopleTypeThem) {
    const ToolResult result = RunFresh(
        NoImages(
            "[PRINTERS]\nSERIALS=qx421002, QX421002, Qx421002, qx4nope1, hex:5158344E4F504531\n"),
        "[FLEET]\nCOUNT=2\n");
    EXPECT_EQ(result.out, kNoImageRun + CountsWith(2, NotConnected("qx4nope1")) +
                              LeftAlone(1, "QX421001") + PrinterLine(2, "QX421002") +
                              NotNamed(kUsb) + NotNamed(kMain) + NotNamed(kDsp) + NotNamed(kTable) +
                              "\n");
}

// Two printers that show one serial (a replaced board, two fresh from the factory) cannot be told
// apart by any step: neither is touched, in either run or an inventory, each says why, and the
// run fails; the printer between them goes on.
TEST_F(ConsoleTruth, PrintersThatShareASerialAreNeverTouched) {
    const std::string scenario =
        "[FLEET]\nCOUNT=3\nBUSY_COUNT=0\n[PRINTER1]\nSERIAL=QX4A0245\n[PRINTER3]\n"
        "SERIAL=QX4A0245\n";
    const std::string why =
        "Error: Printers No1 and No3 show the same serial [QX4A0245]; the tool cannot tell them "
        "apart and upgrades neither. Connect them one at a time.\n";
    const std::string readsWhy =
        "Error: Printers No1 and No3 show the same serial [QX4A0245]; the tool cannot tell them "
        "apart and reads neither. Connect them one at a time.\n";
    const std::string failed = "failed at selection: " + why.substr(7, why.size() - 8);
    const std::string summary = "Summary:\n  No1 [QX4A0245] " + failed +
                                "\n  No2 [QX421002] upgraded\n  No3 [QX4A0245] " + failed +
                                "\nResult: FAILED: 2 of 3 printer(s) not upgraded.\n";
    MakeFourImages();
    const std::string settings = std::string(kAllFour) + kReportWithSummary;

    ToolResult result = RunFresh(settings, scenario, "--exit-status upgrade.ini");
    EXPECT_EQ(result.out, Header() + Counts(3) + "\n" + why + FullPrinter(2, "QX421002", 1) + "\n" +
                              why + summary);
    EXPECT_EQ(result.status, 1);
    json report = Report();
    EXPECT_EQ(report["outcome"], "failed");
    for (int i : {0, 2}) {
        EXPECT_EQ(report["printers"][i]["outcome"], "failed") << i;
        EXPECT_EQ(report["printers"][i]["error"],
                  json({{"step", "selection"}, {"text", why.substr(7, why.size() - 8)}}))
            << i;
        EXPECT_EQ(report["printers"][i]["steps"]["USB"], "not reached") << i;
    }
    EXPECT_EQ(report["printers"][1]["outcome"], "upgraded");
    EXPECT_EQ(Received("5158344130323435", "USB"), "");  // QX4A0245: nothing went to either

    result = RunFresh(settings + "[PRINTERS]\nPARALLEL=1\n", scenario, "--exit-status upgrade.ini");
    EXPECT_NE(result.out.find("No1 [QX4A0245] " + why), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("No3 [QX4A0245] " + why), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - std::min(result.out.size(), summary.size())),
              summary);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Received("5158344130323435", "USB"), "");

    result = RunFresh(kReportWithSummary, scenario, "--list upgrade.ini");
    EXPECT_EQ(result.out, InventoryBanner() + "\nDetected 3 printer(s)\n\n" + readsWhy +
                              PrinterLine(2, "QX421002") +
                              ProgramBlocks(kOldMain, kOldDsp, kOldUsb, kOldTable) + "\n" +
                              readsWhy + "Summary:\n  No1 [QX4A0245] failed at selection: " +
                              readsWhy.substr(7, readsWhy.size() - 8) +
                              "\n  No2 [QX421002] listed\n"
                              "  No3 [QX4A0245] failed at selection: " +
                              readsWhy.substr(7, readsWhy.size() - 8) +
                              "\nResult: FAILED: 2 of 3 printer(s) not read.\n");
    // Neither printer that shares the serial was selected, by number or by serial.
    for (const std::string& line : JournalLines(dir_)) {
        EXPECT_EQ(line.find("5158344130323435"), std::string::npos) << line;
    }
}

}  // namespace

namespace {

// Started with no argument alone on a console of its own, as a double-click starts it, the
// tool shows how to use it and waits for Enter before its window closes.
TEST_F(ConsoleTruth, ADoubleClickShowsTheUsageAndWaitsForEnter) {
    if (!TerminalAvailable()) GTEST_SKIP() << "no tmux";
    const Terminal terminal = StartInTerminal(dir_, "");
    ASSERT_TRUE(terminal.started);
    EXPECT_TRUE(AwaitScreen(terminal, "Press Enter to close this window.", 60))
        << TerminalScreen(terminal);
    EXPECT_NE(TerminalScreen(terminal).find("Usage:"), std::string::npos);
    EXPECT_EQ(AwaitExit(terminal, 1), -1);  // still waiting
    TypeKeys(terminal, "Enter");
    EXPECT_EQ(AwaitExit(terminal, 30), 0);
    CloseTerminal(terminal);
}

// Started with a settings file alone on a console of its own, as a file dropped on the icon
// starts it, a run that did not complete keeps its window open after its last line until Enter
// (or Ctrl-C); one that completed and one that asks for an exit status close it at once.
TEST_F(ConsoleTruth, ADroppedFileWhoseRunFailsKeepsItsWindowOpen) {
    if (!TerminalAvailable()) GTEST_SKIP() << "no tmux";
    struct Case {
        const char* what;
        const char* args;
        std::string settings;
        std::string scenario;
        std::string last;  // the line before the wait; empty: no wait
        const char* keys;  // what ends the wait, or the run
        int status;        // -1: an interrupted program's, told by the system
    };
    const std::string absent = "[MAIN]\nFILEPATH=absent.fw\n";
    const std::string main = "[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n";
    const std::string printer = "[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n";
    // The end of the line alone: a console may break a long line where a terminal wraps it.
    const std::string refusal = "cannot be read: not found.\n";
    const Case cases[] = {
        {"a start-up refusal", "upgrade.ini", absent, printer, refusal, "Enter", 0},
        {"a failed transfer", "upgrade.ini", main,
         printer + "[FAULT1]\nOP=PrnSendData\nCODE=2600\n",
         "Error: USB communication error(2600)\n", "Enter", 0},
        {"a failure, the window closed by Ctrl-C", "upgrade.ini", absent, printer, refusal, "C-c",
         -1},
        {"a run that completed", "upgrade.ini", main, printer, "", "", 0},
        {"an exit status asked for", "--exit-status upgrade.ini", absent, printer, "", "", 1},
        {"an exit status asked for by the settings", "upgrade.ini",
         absent + "[REPORT]\nEXIT_STATUS=1\n", printer, "", "", 1},
    };
    const std::string press = "Press Enter to close this window.\n";
    MakeFourImages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        Scenario(c.scenario);
        const Terminal terminal = StartInTerminal(dir_, c.args);
        ASSERT_TRUE(terminal.started);
        if (c.last.empty() && c.keys[0] != '\0') {
            EXPECT_TRUE(AwaitScreen(terminal, "No1.", 60)) << TerminalScreen(terminal);
            TypeKeys(terminal, c.keys);
        } else if (!c.last.empty()) {
            EXPECT_TRUE(AwaitScreen(terminal, c.last + press, 60)) << TerminalScreen(terminal);
            EXPECT_EQ(AwaitExit(terminal, 1), -1);  // still waiting
            TypeKeys(terminal, c.keys);
        }
        const int status = AwaitExit(terminal, 60);
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status) << TerminalScreen(terminal);
        } else {
            EXPECT_NE(status, -1) << TerminalScreen(terminal);
            EXPECT_NE(status, 0) << TerminalScreen(terminal);
        }
        if (c.last.empty()) {
            EXPECT_EQ(TerminalScreen(terminal).find(press), std::string::npos);
        }
        CloseTerminal(terminal);
    }
}

// Interrupted alone on a console of its own, a run keeps its last line, the advice to keep the
// printer powered on, on the screen: the tool waits for Enter or another Ctrl-C, or for the
// window to go away, then ends as an interrupted program. A run that asks for an exit status
// ends at once, and so does one whose window goes away (on Linux, the terminal hangs up or the
// system ends the program; on Windows those are console events, which only the unit tests can
// raise).
TEST_F(ConsoleTruth, AnInterruptInAWindowOfItsOwnKeepsTheAdviceOnScreen) {
    if (!TerminalAvailable()) GTEST_SKIP() << "no tmux";
    struct Case {
        const char* what;
        const char* args;
        const char* stop;  // "C-c" typed in the window, or the signal sent
        const char* end;   // what ends the wait: keys typed, or a signal sent; null: no wait
        int status;        // on Linux: 128 and the first signal's number
    };
    const Case cases[] = {
        {"Enter ends the wait", "upgrade.ini", "C-c", "Enter", 130},
        {"another Ctrl-C ends the wait", "upgrade.ini", "C-c", "C-c", 130},
        {"the window goes away during the wait", "upgrade.ini", "C-c", "HUP", 130},
        {"an exit status asked for", "--exit-status upgrade.ini", "C-c", nullptr, 130},
        {"the window goes away", "upgrade.ini", "HUP", nullptr, 129},
        {"the system ends the program", "upgrade.ini", "TERM", nullptr, 143},
    };
    const std::string press = "Press Enter to close this window.\n";
    // The end of the advice alone: a console may break a long line where a terminal wraps it.
    const std::string advice = "keep it powered on until it has finished.\n";
    MakeFourImages();
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\nCALL_DELAY_MS=200\n");
    const auto act = [](const Terminal& terminal, const std::string& what) {
        if (what == "C-c" || what == "Enter") {
            TypeKeys(terminal, what);
        } else {
            SignalTerminal(terminal, what);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool signalled =
            std::string(c.stop) != "C-c" || (c.end != nullptr && std::string(c.end) == "HUP");
        // Under Wine a signal does not stand for the window's events.
        if (IsTwinRun() && signalled) continue;
        std::filesystem::remove(dir_ + "/journal.txt");
        const Terminal terminal = StartInTerminal(dir_, c.args);
        ASSERT_TRUE(terminal.started);
        // In the transfer, after which the printer rewrites its firmware.
        EXPECT_TRUE(AwaitScreen(terminal, "Sent ", 60)) << TerminalScreen(terminal);
        act(terminal, c.stop);
        if (c.end != nullptr) {
            EXPECT_TRUE(AwaitScreen(terminal, advice + press, 60)) << TerminalScreen(terminal);
            EXPECT_EQ(AwaitExit(terminal, 1), -1);  // still waiting
            act(terminal, c.end);
        }
        const int status = AwaitExit(terminal, 60);
        if (IsTwinRun()) {
            EXPECT_NE(status, -1) << TerminalScreen(terminal);
            EXPECT_NE(status, 0) << TerminalScreen(terminal);
        } else {
            EXPECT_EQ(status, c.status) << TerminalScreen(terminal);
        }
        const std::string screen = TerminalScreen(terminal);
        EXPECT_NE(screen.find(advice), std::string::npos) << screen;
        EXPECT_EQ(screen.find(press) != std::string::npos, c.end != nullptr) << screen;
        // The run is over when the wait begins: an interrupt then only closes the window.
        const size_t notice = screen.find("Interrupted: ");
        EXPECT_EQ(screen.find("Interrupted: ", notice + 1), std::string::npos) << screen;
        CloseTerminal(terminal);
    }
}

}  // namespace
