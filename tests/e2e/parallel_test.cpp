// The printers of one kiosk side by side: their groups overlap, one library group open at a
// time, each printer in its own order and with its own images, a failure ends only its own
// steps; every line names its printer, and the summary ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/report_reading.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

const char kSettings[] =
    "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\nRESET=1\n[DSP]\nFILEPATH=dsp.fw\n"
    "[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=500\nDISP_WAIT_TIME=0\n"
    "[PRINTERS]\nPARALLEL=1\n[REPORT]\nFILEPATH=report.json\n";

std::string Serial(int number) {
    return "QX42100" + std::to_string(number);
}

std::string Prefix(int number) {
    return "No" + std::to_string(number) + " [" + Serial(number) + "] ";
}

// The output's lines of one printer, with the seconds they tell (which the clock decides) as #.
std::vector<std::string> LinesOf(const std::string& out, int number) {
    const std::regex seconds(" in [0-9]+\\.[0-9] s\\.$");
    std::vector<std::string> lines;
    std::istringstream in(out);
    const std::string prefix = Prefix(number);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(std::regex_replace(line, seconds, " in # s."));
        }
    }
    return lines;
}

// `text`'s lines, each begun with the printer's prefix (empty lines aside, as the tool leaves
// them).
std::vector<std::string> Named(int number, const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(Prefix(number) + line);
    }
    return lines;
}

std::string Sent(Kind kind, long bytes) {
    const char* const names[] = {"USB", "MAIN", "DSP", "TABLE"};
    return std::string(names[kind]) + " image sent: " + std::to_string(bytes) +
           " byte(s) in # s.\n";
}

std::string Rewritten(const char* kind) {
    return std::string(kind) + " firmware rewritten in # s.\n";
}

const char kCountdown[] = "counting down 0.5 s after its USB image.\n";

// A printer's lines for the four images of the fixture, up to the end of its `last` step.
std::string FourImagesLines(const std::string& after) {
    return Sent(kUsb, 10000) + kCountdown + Sent(kMain, 70000) + Rewritten("MAIN") +
           Sent(kDsp, 5000) + Rewritten("DSP") + Sent(kTable, 3000) + Rewritten("TABLE") + after;
}

const std::string kUpgraded =
    FourImagesLines(Completed() + Readout(kMainBlock, kDspBlock, kUsbBlock, kTableBlock));

// The library groups the journal shows, each as the serial it selected ("" for the run's own:
// the listing, a selection by number), and whether two were ever open at once.
struct Groups {
    std::vector<std::string> serials;
    bool twoOpen;
};

Groups GroupsOf(const std::string& dir) {
    const std::regex select("PrnSelectBySerial serial=([0-9a-f]{16})");
    Groups groups{{}, false};
    int open = 0;
    for (const std::string& line : JournalLines(dir)) {
        const std::string call = CallOf(line);
        if (call == "PrnOpen") {
            if (line.find("-> 1") != std::string::npos) ++open;
            groups.twoOpen =
                groups.twoOpen || open > 1 || line.find("already open") != std::string::npos;
            groups.serials.push_back("");
        } else if (call == "PrnClose" && line.find("-> 1") != std::string::npos) {
            --open;
        }
        std::smatch m;
        if (std::regex_search(line, m, select) && !groups.serials.empty()) {
            groups.serials.back() = m[1];
        }
    }
    return groups;
}

// True when a group of printer `b` stands between the first and the last group of `a`.
bool Overlap(const Groups& groups, const std::string& a, const std::string& b) {
    size_t first = std::string::npos;
    size_t last = 0;
    for (size_t i = 0; i < groups.serials.size(); ++i) {
        if (groups.serials[i] != a) continue;
        if (first == std::string::npos) first = i;
        last = i;
    }
    for (size_t i = first + 1; first != std::string::npos && i < last; ++i) {
        if (groups.serials[i] == b) return true;
    }
    return false;
}

std::string Hex(int number) {
    return "51583432313030" + std::to_string(30 + number);
}

// `text` with its first `from` made `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// The last `size` characters of `out` (all of it when it is shorter).
std::string Last(const std::string& out, size_t size) {
    return out.substr(out.size() - std::min(out.size(), size));
}

// How many calls of `call` the journal in `dir` holds so far.
int CountCalls(const std::string& dir, const std::string& call) {
    int count = 0;
    for (const std::string& line : JournalLines(dir)) count += CallOf(line) == call ? 1 : 0;
    return count;
}

// The line of a wait that outlasted WAIT_LIMIT.
std::string LimitOver(int seconds, int status, const std::string& text) {
    return "Error: The printer did not finish rewriting within " + std::to_string(seconds) +
           " s; its last status was " + std::to_string(status) + " (" + text + ").\n";
}

// A console error line as the report keeps it: without "Error: " and the line end.
std::string ReportText(const std::string& line) {
    return line.substr(7, line.size() - 8);
}

const char kStillRewriting[] =
    "may still be rewriting its firmware: keep it powered on until it has finished.\n";

class Parallel : public ReportingEndToEnd {
protected:
    std::string RunFresh(const std::string& scenario, const std::string& settings = kSettings) {
        Settings(settings);
        Scenario(scenario);
        std::filesystem::remove(dir_ + "/journal.txt");
        std::filesystem::remove_all(dir_ + "/received");
        return Run();
    }
};

TEST_F(Parallel, PrintersOverlapWithOneGroupOpenAtATime) {
    const FourImages images = MakeFourImages();
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        const std::string out =
            RunFresh("[FLEET]\nCOUNT=" + std::to_string(count) + "\nREWRITE_MS=300\n");
        std::string summary = "Summary:\n";
        for (int n = 1; n <= count; ++n) {
            EXPECT_EQ(LinesOf(out, n), Named(n, kUpgraded)) << out;
            summary += "  " + Prefix(n) + "upgraded\n";
            EXPECT_EQ(Received(Hex(n), "USB"), UsbAsSent(images.usb));
            EXPECT_EQ(Received(Hex(n), "MAIN"), Bytes(images.main));
            EXPECT_EQ(Received(Hex(n), "DSP"), Bytes(images.dsp));
            EXPECT_EQ(Received(Hex(n), "TABLE"), Bytes(images.table));
        }
        summary += "Result: all " + std::to_string(count) + " printer(s) upgraded.\n";
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), summary.size())), summary);
        const Groups groups = GroupsOf(dir_);
        EXPECT_FALSE(groups.twoOpen);
        EXPECT_TRUE(Overlap(groups, Hex(1), Hex(2)));
        EXPECT_TRUE(Overlap(groups, Hex(2), Hex(1)));
        const json report = Report();
        EXPECT_EQ(report["parallel"], true);
        EXPECT_EQ(report["outcome"], "completed");
        for (const char* kind : {"USB", "MAIN", "DSP", "TABLE"}) {
            EXPECT_TRUE(report["printers"][0]["times"][kind]["ended"].is_string()) << kind;
        }
    }
}

// Printer 2 reports a failure while it rewrites its MAIN image: its own steps end there, and the
// others go on to their end.
TEST_F(Parallel, APrinterThatFailsItsMainEndsAloneAndTheOthersFinish) {
    MakeFourImages();
    const std::string out =
        RunFresh("[FLEET]\nCOUNT=3\nREWRITE_MS=300\n[PRINTER2]\nREWRITE_MS=0\nSTATUS=2100,2600\n");
    EXPECT_EQ(LinesOf(out, 1), Named(1, kUpgraded));
    EXPECT_EQ(LinesOf(out, 3), Named(3, kUpgraded));
    EXPECT_EQ(LinesOf(out, 2), Named(2, Sent(kUsb, 10000) + kCountdown + Sent(kMain, 70000) +
                                            FailedRewrite(2600, "USB communication error", kMain)));
    EXPECT_EQ(Received(Hex(2), "DSP"), "");
    const std::string tail = "  " + Prefix(2) +
                             "failed at MAIN, code 2600: USB communication error\n  " + Prefix(3) +
                             "upgraded\nResult: FAILED: 1 of 3 printer(s) not upgraded.\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail);
    EXPECT_FALSE(GroupsOf(dir_).twoOpen);
    EXPECT_EQ(Report()["outcome"], "failed");
}

// Printer 1 leaves the list after both USB images: at its next transfer it is not found, and
// nothing of it goes to another printer.
TEST_F(Parallel, APrinterThatLeavesAfterItsUsbImageIsNotFoundAtItsNextTransfer) {
    const FourImages images = MakeFourImages();
    const std::string out =
        RunFresh("[FLEET]\nCOUNT=2\nREWRITE_MS=300\n[LIST]\nCHANGE_AFTER=3\nREMOVE=1\n");
    EXPECT_EQ(LinesOf(out, 1),
              Named(1, Sent(kUsb, 10000) + kCountdown +
                           ErrorLine("Printer with selected number is not found", 1008)));
    EXPECT_EQ(LinesOf(out, 2), Named(2, kUpgraded));
    EXPECT_EQ(Received(Hex(1), "MAIN"), "");
    EXPECT_EQ(Received(Hex(2), "MAIN"), Bytes(images.main));
}

// Printer 1 leaves the list while both rewrite their MAIN image and comes back, as one that
// restarts: it is not failed, it is polled until it is back, and both finish.
TEST_F(Parallel, APrinterThatRestartsDuringItsRewriteIsPolledUntilItIsBack) {
    MakeFourImages();
    // List calls 1 to 5: the listing and both printers' USB and MAIN transfers; 6 on, the MAIN
    // waits' cycles, four a second for each printer.
    const std::string out = RunFresh(
        "[FLEET]\nCOUNT=2\nREWRITE_MS=1500\n[LIST]\nCHANGE_AFTER=6\nREMOVE=1\nRETURN_AFTER=10\n");
    EXPECT_EQ(LinesOf(out, 1), Named(1, kUpgraded)) << out;
    EXPECT_EQ(LinesOf(out, 2), Named(2, kUpgraded)) << out;
    const std::string journal = ReadFile(dir_ + "/journal.txt");
    EXPECT_NE(journal.find("# printer 1 removed"), std::string::npos);
    EXPECT_NE(journal.find("# printer 1 back"), std::string::npos);
    EXPECT_EQ(Report()["outcome"], "completed");
}

// With SKIP_CURRENT a printer that shows every expected version is left alone; the other is
// upgraded and checked.
TEST_F(Parallel, SkipCurrentAndExpectedVersions) {
    MakeFourImages();
    const std::string out = RunFresh(
        "[FLEET]\nCOUNT=2\nREWRITE_MS=300\n[PRINTER1]\nUSB_NAME=E2EUSB\nUSB_DATE=2026/12/01\n"
        "USB_VERSION=02.01\nMAIN_NAME=E2EMAIN1\nMAIN_DATE=2026/12/02\nMAIN_VERSION=03.0a\n"
        "DSP_NAME=E2EDSP\nDSP_DATE=2026/12/03\nDSP_VERSION=01.10\nTABLE_NAME=E2ETABLE\n"
        "TABLE_DATE=2026/12/04\nTABLE_VERSION=ff.ff\n",
        std::string(kSettings) +
            "[VERSIONS]\nUSB=02.01\nMAIN=03.0A\nDSP=01.10\nTABLE=ff.ff\nSKIP_CURRENT=1\n");
    EXPECT_EQ(LinesOf(out, 1),
              Named(1, "The printer already shows every expected version; left as it is.\n"));
    EXPECT_EQ(LinesOf(out, 2),
              Named(2, kUpgraded + "Verified: the printer shows every expected version.\n"));
    EXPECT_EQ(Received(Hex(1), "USB"), "");
    const json report = Report();
    EXPECT_EQ(report["printers"][0]["outcome"], "current");
    EXPECT_EQ(report["printers"][1]["outcome"], "upgraded");
}

// A document written while a printer is still under way (here at the end of printer 1, which
// fails its MAIN at once) never calls it upgraded: it stands as a stop would leave it.
TEST_F(Parallel, AReportWrittenMidRunDoesNotCallAPrinterUnderWayUpgraded) {
    MakeFourImages();
    Settings(kSettings);
    Scenario("[FLEET]\nCOUNT=2\nREWRITE_MS=5000\n[PRINTER1]\nREWRITE_MS=0\nSTATUS=2100,2600\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    // Printer 1 has failed at its first status cycle; printer 2 is rewriting its MAIN image.
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetStatus", 4));
    const json during = Report();
    SignalTool(tool, "INT");
    FinishTool(tool, 60);
    EXPECT_EQ(during["outcome"], "running");
    ASSERT_EQ(during["printers"].size(), 2u) << during.dump();
    EXPECT_EQ(during["printers"][0]["outcome"], "failed");
    EXPECT_EQ(during["printers"][1]["outcome"], "interrupted");
}

// An interrupt while the printers' groups overlap: the group under way is completed, no new one
// starts, and each printer that may still be rewriting is named.
TEST_F(Parallel, AnInterruptInTheOverlapStartsNoNewGroup) {
    MakeFourImages();
    Settings(kSettings);
    Scenario("[FLEET]\nCOUNT=2\nREWRITE_MS=5000\nCALL_DELAY_MS=20\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    // Both printers have taken their MAIN image and are rewriting it.
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetStatus", 4));
    SignalTool(tool, "INT");
    const FinishedTool done = FinishTool(tool, 60);
    const std::string& out = done.result.out;
    const std::string tail = Stopped() + Prefix(1) +
                             "may still be rewriting its firmware: keep it powered on until it "
                             "has finished.\n" +
                             Prefix(2) +
                             "may still be rewriting its firmware: keep it powered on until it "
                             "has finished.\n";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    const std::vector<std::string> calls = JournalLines(dir_);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(CallOf(calls.back()), "PrnClose");
    EXPECT_FALSE(GroupsOf(dir_).twoOpen);
    const json report = Report();
    EXPECT_EQ(report["outcome"], "interrupted");
    EXPECT_EQ(report["printers"][0]["outcome"], "interrupted");
    EXPECT_EQ(report["printers"][1]["steps"]["MAIN"], "sent");
}

// Printer 1 is not named in [PRINTERS] and DSP is None: printer 1 gets its line and nothing
// else, the others take a partial set, without the completion line or a readout.
TEST_F(Parallel, APrinterLeftOutAndAPartialSet) {
    const FourImages images = MakeFourImages();
    const std::string out =
        RunFresh("[FLEET]\nCOUNT=3\nREWRITE_MS=300\n",
                 Replaced(Replaced(kSettings, "FILEPATH=dsp.fw", "FILEPATH=None"), "PARALLEL=1\n",
                          "PARALLEL=1\nSERIALS=QX421002, QX421003\n"));
    EXPECT_EQ(LinesOf(out, 1), Named(1, "is not named in the settings; left as it is.\n")) << out;
    const std::string partial = Sent(kUsb, 10000) + kCountdown + Sent(kMain, 70000) +
                                Rewritten("MAIN") + Sent(kTable, 3000) + Rewritten("TABLE");
    EXPECT_EQ(LinesOf(out, 2), Named(2, partial)) << out;
    EXPECT_EQ(LinesOf(out, 3), Named(3, partial)) << out;
    const std::string summary =
        "Summary:\n  " + Prefix(1) + "skipped\n  " + Prefix(2) + "incomplete\n  " + Prefix(3) +
        "incomplete\nResult: done: 2 with only some images, 1 left as they are.\n";
    EXPECT_EQ(Last(out, summary.size()), summary);
    // No library call for printer 1: no selection by its number (0), none by its serial.
    for (const std::string& line : JournalLines(dir_)) {
        EXPECT_EQ(line.find("PrnSelectByNumber number=0 "), std::string::npos) << line;
    }
    const std::vector<std::string> serials = GroupsOf(dir_).serials;
    EXPECT_EQ(std::count(serials.begin(), serials.end(), Hex(1)), 0);
    for (const char* kind : {"USB", "MAIN", "DSP", "TABLE"}) {
        EXPECT_EQ(Received(Hex(1), kind), "") << kind;
    }
    EXPECT_EQ(Received(Hex(2), "TABLE"), Bytes(images.table));
    const json report = Report();
    EXPECT_EQ(report["outcome"], "completed");
    const json& skipped = report["printers"][0];
    EXPECT_EQ(skipped["outcome"], "skipped");
    EXPECT_EQ(skipped["steps"], json({{"USB", "not reached"},
                                      {"MAIN", "not reached"},
                                      {"DSP", "not named"},
                                      {"TABLE", "not reached"}}));
    for (int i : {1, 2}) {
        const json& printer = report["printers"][i];
        EXPECT_EQ(printer["outcome"], "incomplete") << i;
        EXPECT_EQ(printer["steps"]["DSP"], "not named") << i;
        EXPECT_EQ(printer["steps"]["TABLE"], "sent") << i;
        EXPECT_TRUE(printer["firmware"].is_null()) << i;
    }
}

// WAIT_LIMIT ends a wait that does not end on its own, at that printer alone, with the status
// its own wait last read, or none; a printer that left the list and does not come back is waited
// for no longer than its limit. The run is watched with a limit of its own: a wait the limit
// never ends would hang it.
TEST_F(Parallel, AWaitLimitEndsAStuckPrinterWithTheStatusOfItsOwnWait) {
    struct Case {
        const char* what;
        std::string scenario;
        std::vector<std::string> lines;  // each printer's lines
        const char* step;                // printer 1's failed step
        std::string line;                // its limit line
        int code;                        // -1: the error has none
        std::string summary;             // the summary's printer lines and its result
    };
    const std::string stuck = LimitOver(1, 3105, "Flash writing error1");
    const std::string unread =
        "Error: The printer did not finish rewriting within 1 s; no status was read.\n";
    const std::string left =
        "Error: The printer left the list during its MAIN rewrite and did not come back within 1 "
        "s.\n";
    const Case cases[] = {
        {"a printer busy for ever beside one that finishes",
         "[FLEET]\nCOUNT=2\nREWRITE_MS=300\n[PRINTER1]\nSTATUS=3105\n",
         {Sent(kUsb, 10000) + kCountdown + Sent(kMain, 70000) + stuck, kUpgraded},
         "MAIN",
         stuck,
         3105,
         "  " + Prefix(1) + "failed at MAIN, code 3105: " + ReportText(stuck) + "\n  " + Prefix(2) +
             "upgraded\nResult: FAILED: 1 of 2 printer(s) not upgraded.\n"},
        // Its MAIN wait reads 2100 twice, then 0; from the 4th query on, the DSP wait's, every
        // status query fails and so reads no status at all.
        {"a later wait that reads no status after an earlier one read a busy status",
         "[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n[FAULT1]\nOP=PrnGetStatus\nAT=4\nTIMES=0\n",
         {Sent(kUsb, 10000) + kCountdown + Sent(kMain, 70000) + Rewritten("MAIN") +
          Sent(kDsp, 5000) + unread},
         "DSP",
         unread,
         -1,
         "  " + Prefix(1) + "failed at DSP: " + ReportText(unread) +
             "\nResult: FAILED: 1 of 1 printer(s) not upgraded.\n"},
        // List calls 1 to 3: the listing and the USB and MAIN transfers; from the 4th, the MAIN
        // wait's first cycle, the printer is gone for good.
        {"a printer that leaves during its rewrite and does not come back",
         "[FLEET]\nCOUNT=1\nREWRITE_MS=5000\n[LIST]\nCHANGE_AFTER=3\nREMOVE=1\n",
         {Sent(kUsb, 10000) + kCountdown + Sent(kMain, 70000) + left},
         "MAIN",
         left,
         1008,
         "  " + Prefix(1) + "failed at MAIN, code 1008: " + ReportText(left) +
             "\nResult: FAILED: 1 of 1 printer(s) not upgraded.\n"},
    };
    MakeFourImages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(Replaced(kSettings, "DISP_WAIT_TIME=0\n", "DISP_WAIT_TIME=0\nWAIT_LIMIT=1\n"));
        Scenario(c.scenario);
        std::filesystem::remove(dir_ + "/journal.txt");
        const FinishedTool done = FinishTool(StartToolIn(dir_, "upgrade.ini"), 30);
        ASSERT_EQ(done.status, 0) << "the run did not end by itself\n" << done.result.out;
        const std::string& out = done.result.out;
        for (size_t n = 1; n <= c.lines.size(); ++n) {
            EXPECT_EQ(LinesOf(out, static_cast<int>(n)), Named(static_cast<int>(n), c.lines[n - 1]))
                << out;
        }
        EXPECT_EQ(Last(out, c.summary.size()), c.summary);
        const json report = Report();
        EXPECT_EQ(report["outcome"], "failed");
        const json& printer = report["printers"][0];
        EXPECT_EQ(printer["outcome"], "failed");
        EXPECT_EQ(printer["steps"][c.step], "sent");
        EXPECT_EQ(printer["error"],
                  c.code < 0
                      ? json({{"step", c.step}, {"text", ReportText(c.line)}})
                      : json({{"step", c.step}, {"code", c.code}, {"text", ReportText(c.line)}}));
        EXPECT_TRUE(printer["times"][c.step]["ended"].is_string());
    }
}

// Two printers fail their MAIN waits in two ways: printer 1's status cycle cannot select it,
// printer 2 answers a status of class Failed. Each keeps its own error, and each failed wait has
// its end in the report's times.
TEST_F(Parallel, EachFailingPrinterKeepsItsOwnError) {
    MakeFourImages();
    // Without a USB image the order is fixed: both selections by number, then the MAIN
    // transfers of printer 1 and 2 (selections by serial 1 and 2), then printer 1's first
    // status cycle (3), then printer 2's.
    const std::string out = RunFresh(
        "[FLEET]\nCOUNT=2\n[PRINTER2]\nSTATUS=2100,2600\n[FAULT1]\nOP=PrnSelectBySerial\nAT=3\n"
        "ACTION=SERIAL\nSERIAL=QX499999\nCODE=2000\n",
        Replaced(kSettings, "FILEPATH=usb.fw", "FILEPATH=None"));
    EXPECT_EQ(LinesOf(out, 1),
              Named(1, Sent(kMain, 70000) + ErrorLine("The printer cannot be recognized", 2000)))
        << out;
    EXPECT_EQ(LinesOf(out, 2),
              Named(2, Sent(kMain, 70000) + FailedRewrite(2600, "USB communication error", kMain)))
        << out;
    const std::string summary = "Summary:\n  " + Prefix(1) +
                                "failed at MAIN, code 2000: The printer cannot be recognized\n  " +
                                Prefix(2) +
                                "failed at MAIN, code 2600: USB communication error\nResult: "
                                "FAILED: 2 of 2 printer(s) not upgraded.\n";
    EXPECT_EQ(Last(out, summary.size()), summary);
    const json report = Report();
    EXPECT_EQ(report["outcome"], "failed");
    const json errors[] = {
        {{"step", "MAIN"}, {"code", 2000}, {"text", "The printer cannot be recognized"}},
        {{"step", "MAIN"}, {"code", 2600}, {"text", "USB communication error"}}};
    for (int i : {0, 1}) {
        const json& printer = report["printers"][i];
        EXPECT_EQ(printer["outcome"], "failed") << i;
        EXPECT_EQ(printer["error"], errors[i]) << i;
        EXPECT_EQ(printer["steps"]["MAIN"], "sent") << i;
        EXPECT_TRUE(printer["times"]["MAIN"]["ended"].is_string()) << i;
        EXPECT_TRUE(printer["times"]["DSP"].is_null()) << i;
    }
}

// An interrupt after printer 1 has ended, while printer 2 rewrites its MAIN image: printer 1
// keeps its outcome and is not named as one that may still be rewriting; printer 2 is.
TEST_F(Parallel, AnInterruptLeavesAPrinterThatHasEndedAsItEnded) {
    MakeFourImages();
    Settings(kSettings);
    Scenario("[FLEET]\nCOUNT=2\nREWRITE_MS=20000\n[PRINTER1]\nREWRITE_MS=100\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetInfo", 1));
    // A status query after printer 1's readout: its group, and so printer 1, has ended.
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetStatus", CountCalls(dir_, "PrnGetStatus") + 1));
    SignalTool(tool, "INT");
    const FinishedTool done = FinishTool(tool, 60);
    const std::string& out = done.result.out;
    EXPECT_EQ(LinesOf(out, 1), Named(1, kUpgraded)) << out;
    const std::string tail = "Summary:\n  " + Prefix(1) + "upgraded\n  " + Prefix(2) +
                             "interrupted\nResult: INTERRUPTED: 1 of 2 printer(s) not upgraded.\n" +
                             Stopped() + Prefix(2) + kStillRewriting;
    EXPECT_EQ(Last(out, tail.size()), tail) << out;
    const json report = Report();
    EXPECT_EQ(report["outcome"], "interrupted");
    EXPECT_EQ(report["printers"][0]["outcome"], "upgraded");
    EXPECT_TRUE(report["printers"][0]["firmware"].is_object());
    EXPECT_EQ(report["printers"][1]["outcome"], "interrupted");
    EXPECT_EQ(report["printers"][1]["steps"]["MAIN"], "sent");
    EXPECT_EQ(report["printers"][1]["steps"]["DSP"], "not reached");
}

}  // namespace
