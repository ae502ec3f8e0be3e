// A printer that an earlier run left in the middle of an image may be half-written: what it
// shows proves nothing. The next upgrade sends it every image again, SKIP_CURRENT or not, and its
// downgrade guard judges only the kinds that finished; the step stays pending, said by every run
// that sees the printer, until a run's step of that kind on it has ended done.
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/history_reading.h"
#include "e2e/report_reading.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

// Half an hour off the hour, so that a local time is never taken for UTC: the earlier run below
// stopped at 13:11 UTC, 18:41 here.
const char kZone[] = "TZ=XST-5:30";
const char kStoppedAt[] = "2027-01-03 18:41";

const char kExpected[] = "[VERSIONS]\nUSB=02.01\nMAIN=03.0A\nDSP=01.10\nTABLE=ff.ff\n";
const char kVerified[] = "Verified: the printer shows every expected version.\n";
const char kAlreadyCurrent[] = "The printer already shows every expected version; left as it is.\n";
const char kReport[] = "[REPORT]\nFILEPATH=report.json\n";

// A printer of the scenario that shows the fixture's images' programs already, and what else
// it is given.
std::string Current(int printer, const std::string& more = "") {
    return "[PRINTER" + std::to_string(printer) +
           "]\nUSB_NAME=E2EUSB\nUSB_DATE=2026/12/01\nUSB_VERSION=02.01\n"
           "MAIN_NAME=E2EMAIN1\nMAIN_DATE=2026/12/02\nMAIN_VERSION=03.0a\n"
           "DSP_NAME=E2EDSP\nDSP_DATE=2026/12/03\nDSP_VERSION=01.10\n"
           "TABLE_NAME=E2ETABLE\nTABLE_DATE=2026/12/04\nTABLE_VERSION=ff.ff\n" +
           more;
}

const char kEarlierRun[] = "20270103T130500Z-4321";

// The history an earlier run left when it was stopped during the `stopped` image of the printer
// (its serial and its hex digits), the kinds before it done.
std::string EarlierRun(const std::string& serial, const std::string& hex,
                       const std::string& stopped, const std::string& run = kEarlierRun,
                       char day = '3') {
    const std::string printer = "\"serial\": \"" + serial + "\", \"serial_hex\": \"" + hex + "\"";
    std::string text = "{\"record\": \"run\", \"run\": \"" + run + "\", \"time\": \"2027-01-0" +
                       day +
                       "T13:05:00.000Z\", \"computer\": \"KIOSK-07\", "
                       "\"mode\": \"upgrade\", \"version\": \"1.0.0\", \"settings\": "
                       "\"/fw/upgrade.ini\"}\n";
    const auto pending = [&](const std::string& kind, const std::string& time) {
        return "{\"record\": \"pending\", \"run\": \"" + run + "\", \"time\": \"" + time +
               "\", \"computer\": \"KIOSK-07\", " + printer + ", \"kind\": \"" + kind +
               "\", \"image\": {\"path\": \"/fw/" + kind +
               ".fw\", \"size\": 4096}, \"before\": null, \"expected\": null}\n";
    };
    const char* const kinds[] = {"USB", "MAIN", "DSP", "TABLE"};
    for (int k = 0; k < 4 && stopped != kinds[k]; ++k) {
        const std::string time =
            std::string("2027-01-0") + day + "T13:0" + std::to_string(6 + k) + ":00.000Z";
        text += pending(kinds[k], time) + "{\"record\": \"done\", \"run\": \"" + run +
                "\", \"time\": \"" + time + "\", " + printer + ", \"kind\": \"" + kinds[k] +
                "\", \"duration_ms\": 30000}\n";
    }
    return text + pending(stopped, std::string("2027-01-0") + day + "T13:11:00.000Z");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

class HalfWritten : public ReportingEndToEnd {
protected:
    std::string Path() const { return HistoryPathOf(dir_); }

    void WriteHistory(const std::string& text) {
        std::filesystem::create_directories(dir_ + "/state/qx40fwup");
        WriteFile(Path(), text);
    }

    // Every record of the history, each line checked against the published schema.
    std::vector<json> Records() const {
        EXPECT_EQ(HistoryFaults(Path()), "");
        std::vector<json> records;
        std::istringstream lines(ReadFile(Path()));
        for (std::string line; std::getline(lines, line);) {
            records.push_back(json::accept(line) ? json::parse(line) : json::object());
        }
        return records;
    }

    // The unfinished records of the history: the earlier steps that a later run closed.
    std::vector<json> Closed() const {
        std::vector<json> closed;
        for (const json& record : Records()) {
            if (record["record"] == "unfinished") closed.push_back(record);
        }
        return closed;
    }

    std::string RunIn(const std::string& args) { return Run(args, ToolPath(), kZone); }

    void Fresh() {
        std::filesystem::remove(dir_ + "/journal.txt");
        std::filesystem::remove(dir_ + "/report.json");
        std::filesystem::remove_all(dir_ + "/received");
        std::filesystem::create_directories(dir_ + "/received");
    }
};

// The text a warning's line carries in the report and the summary.
std::string WarningText(const std::string& line) {
    return line.substr(9, line.size() - 10);
}

// A run killed during a rewrite leaves its step pending. The next upgrade, with SKIP_CURRENT,
// says so, sends that printer every image although it shows every expected version, and closes
// the step once its kind is done; the printer beside it, current, is left alone. After it no run
// names the printer, and --history shows the step unfinished.
TEST_F(HalfWritten, ARunKilledDuringARewriteIsTakenAgainAndThenClosed) {
    MakeFourImages();
    for (const char* parallel : {"0", "1"}) {
        SCOPED_TRACE(std::string("PARALLEL=") + parallel);
        std::filesystem::remove_all(dir_ + "/state");
        Fresh();
        Settings(std::string(kAllFour) + kExpected + "SKIP_CURRENT=1\n" + kReport +
                 "[PRINTERS]\nPARALLEL=" + parallel + "\n");
        Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=1000000\nREWRITE_MS=1000000\n");
        const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
        ASSERT_TRUE(AwaitCalls(tool, "PrnGetStatus", 2));
        SignalTool(tool, "KILL");
        FinishTool(tool, 30);
        const json stopped = Records().back();
        ASSERT_EQ(stopped["record"], "pending");
        EXPECT_EQ(stopped["serial"], "QX421001");
        EXPECT_EQ(stopped["kind"], "MAIN");

        Fresh();
        const std::string waits =
            std::string(parallel) == "0" ? "BUSY_COUNT=2\n" : "REWRITE_MS=300\n";
        Scenario("[FLEET]\nCOUNT=2\n" + waits + Current(1) + Current(2));
        const std::string out = RunIn("upgrade.ini");
        const std::string line =
            UnfinishedStepWarning(InZone(stopped["time"]), "QX421001", "MAIN", true);
        EXPECT_NE(out.find("Detected 2 printer(s)\n" + line), std::string::npos) << out;
        if (std::string(parallel) == "0") {
            EXPECT_EQ(out, Header() + CountsWith(2, line) +
                               FullPrinter(1, "QX421001", 2,
                                           Readout(kMainBlock, kDspBlock, kUsbBlock, kTableBlock) +
                                               kVerified) +
                               PrinterLine(2, "QX421002") + kAlreadyCurrent + "\n");
        } else {
            EXPECT_NE(out.find("No1 [QX421001] TABLE firmware rewritten in "), std::string::npos)
                << out;
            EXPECT_NE(out.find("No2 [QX421002] " + std::string(kAlreadyCurrent)), std::string::npos)
                << out;
        }
        EXPECT_EQ(Received(kSerial1Hex, "USB").empty(), false);
        EXPECT_EQ(Received(kSerial1Hex, "TABLE").empty(), false);
        EXPECT_EQ(Received(kSerial2Hex, "USB"), "");
        const json report = Report();
        EXPECT_EQ(report["outcome"], "completed");
        EXPECT_EQ(report["printers"][0]["outcome"], "upgraded");
        EXPECT_EQ(report["printers"][1]["outcome"], "current");
        EXPECT_EQ(report["warnings"], json::array({WarningText(line)}));

        // The step is closed right after this run's MAIN of that printer is done.
        const std::vector<json> records = Records();
        const std::string run = records.back()["run"];
        size_t closedAt = 0;
        int closings = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i]["record"] != "unfinished") continue;
            ++closings;
            closedAt = i;
            EXPECT_EQ(StepKey(records[i]), StepKey(stopped));
            EXPECT_EQ(records[i]["seen_by"], run);
        }
        ASSERT_EQ(closings, 1);
        EXPECT_EQ(records[closedAt - 1]["record"], "done");
        EXPECT_EQ(records[closedAt - 1]["run"], run);
        EXPECT_EQ(records[closedAt - 1]["serial"], "QX421001");
        EXPECT_EQ(records[closedAt - 1]["kind"], "MAIN");

        EXPECT_EQ(RunIn("--list").find("Warning:"), std::string::npos);
        EXPECT_EQ(RunIn("--plan upgrade.ini").find("half-written"), std::string::npos);
        // The killed run's MAIN is unfinished; this run's steps are done.
        const std::string listed = RunIn("--history QX421001");
        std::istringstream lines(listed);
        std::vector<std::string> results;
        for (std::string text; std::getline(lines, text);) {
            if (text.find("  MAIN  ") != std::string::npos) {
                results.push_back(text.find("unfinished") != std::string::npos ? "unfinished"
                                  : text.find("  done") != std::string::npos   ? "done"
                                                                               : text);
            }
        }
        EXPECT_EQ(results, (std::vector<std::string>{"unfinished", "done"})) << listed;
    }
}

// Two runs stopped on the same printer, in different images: the newest is named, and each
// step is closed by this run's step of its own kind.
TEST_F(HalfWritten, TheNewestOfSeveralIsNamedAndEachIsClosedByItsKind) {
    MakeFourImages();
    WriteHistory(EarlierRun("QX421001", kSerial1Hex, "TABLE", "20270102T130500Z-11", '2') +
                 EarlierRun("QX421001", kSerial1Hex, "MAIN"));
    Settings(std::string(kAllFour) + kReport);
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=1\n");
    const std::string warning = UnfinishedStepWarning(kStoppedAt, "QX421001", "MAIN", true);
    EXPECT_NE(RunIn("upgrade.ini").find("Detected 1 printer(s)\n" + warning), std::string::npos);
    std::map<std::string, std::string> closed;
    for (const json& record : Closed()) closed[record["kind"]] = record["run"];
    EXPECT_EQ(closed, (std::map<std::string, std::string>{{"MAIN", kEarlierRun},
                                                          {"TABLE", "20270102T130500Z-11"}}));
}

// A rewrite that fails leaves the printer as half-written as before: its earlier step stays
// pending, a done step of another kind closes nothing, and the next run says it again.
TEST_F(HalfWritten, AFailedRewriteLeavesItPending) {
    MakeFourImages();
    const std::string earlier = EarlierRun("QX421001", kSerial1Hex, "MAIN");
    for (const char* parallel : {"0", "1"}) {
        SCOPED_TRACE(std::string("PARALLEL=") + parallel);
        WriteHistory(earlier);
        Fresh();
        Settings(std::string(kAllFour) + kReport + "[PRINTERS]\nPARALLEL=" + parallel + "\n");
        Scenario("[FLEET]\nCOUNT=1\nREWRITE_MS=0\n[PRINTER1]\nSTATUS=2100,2504\n");
        const std::string out = RunIn("upgrade.ini");
        const std::string takes = UnfinishedStepWarning(kStoppedAt, "QX421001", "MAIN", true);
        EXPECT_NE(out.find("Detected 1 printer(s)\n" + takes), std::string::npos) << out;
        EXPECT_EQ(Report()["printers"][0]["outcome"], "failed");
        EXPECT_EQ(Closed().size(), 0u);
        EXPECT_EQ(Records().back()["outcome"], "failed");

        const std::string again = RunIn("--list");
        const std::string head = InventoryBanner() + "\nDetected 1 printer(s)\n" +
                                 UnfinishedStepWarning(kStoppedAt, "QX421001", "MAIN", false);
        EXPECT_EQ(again.substr(0, head.size()), head) << again;
        EXPECT_EQ(Closed().size(), 0u);
    }
}

// An inventory and a plan say it, with what to do, and close nothing; the plan says what the
// upgrade would send, SKIP_CURRENT or not. A plan adds nothing to the history.
TEST_F(HalfWritten, AnInventoryAndAPlanSayItAndCloseNothing) {
    MakeFourImages();
    const std::string earlier = EarlierRun("QX4A0117", "5158344130313137", "TABLE");
    const std::string warning = UnfinishedStepWarning(kStoppedAt, "QX4A0117", "TABLE", false);
    const std::string planned =
        "No1 [QX4A0117] may be half-written (a run on 2027-01-03 18:41 stopped during its TABLE "
        "image): would take USB, MAIN, DSP and TABLE again.\n";
    WriteHistory(earlier);
    for (const char* parallel : {"0", "1"}) {
        SCOPED_TRACE(std::string("PARALLEL=") + parallel);
        Settings(std::string(kAllFour) + kExpected + "SKIP_CURRENT=1\n" + kReport +
                 "SUMMARY=1\n[PRINTERS]\nPARALLEL=" + parallel + "\n");
        Scenario("[FLEET]\nCOUNT=1\n" + Current(1, "SERIAL=QX4A0117\n"));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const std::string before = ReadFile(Path());
            const ToolResult plan =
                RunToolIn(dir_, "--exit-status --plan upgrade.ini", ToolPath(), kZone);
            const std::string head = PlanBanner() +
                                     FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") +
                                     "\nDetected 1 printer(s)\n" + warning + planned + "Summary:\n";
            EXPECT_EQ(plan.out.substr(0, head.size()), head) << plan.out;
            const std::string result = "Result: plan: 1 would be upgraded.\n";
            EXPECT_EQ(plan.out.substr(plan.out.size() - std::min(plan.out.size(), result.size())),
                      result)
                << plan.out;
            EXPECT_EQ(plan.status, 0);
            EXPECT_EQ(Report()["printers"][0]["outcome"], "planned");
            EXPECT_EQ(Report()["warnings"], json::array({WarningText(warning)}));
            EXPECT_EQ(ReadFile(Path()), before);

            const std::string out = RunIn("--list upgrade.ini");
            EXPECT_EQ(out.substr(0, InventoryBanner().size() + 23 + warning.size()),
                      InventoryBanner() + "\nDetected 1 printer(s)\n" + warning)
                << out;
            EXPECT_EQ(Closed().size(), 0u);
        }
    }
}

// The warning's last sentence says what the run does: only an upgrade that sends the printer an
// image of its half-written kind takes it again, and only that closes the step.
TEST_F(HalfWritten, TheWarningSaysWhatTheRunDoes) {
    MakeFourImages();
    const std::string earlier = EarlierRun("QX421001", kSerial1Hex, "TABLE");
    struct Case {
        const char* what;
        std::string settings;
        std::string scenario;
        bool takes;
        std::string received;  // a kind printer 1 took, or empty for none
    };
    const std::string two = "[FLEET]\nCOUNT=2\nBUSY_COUNT=1\nREWRITE_MS=300\n";
    const Case cases[] = {
        {"it is sent its images", kAllFour, two, true, "TABLE"},
        {"it is left out", std::string(kAllFour) + "[PRINTERS]\nSERIALS=QX421002\n", two, false,
         ""},
        {"it is refused: its serial is shared", kAllFour, two + "[PRINTER2]\nSERIAL=QX421001\n",
         false, ""},
        {"its half-written kind is not named",
         Replaced(kAllFour, "FILEPATH=table.fw", "FILEPATH=None"), two, false, "USB"},
    };
    for (const char* parallel : {"0", "1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", PARALLEL=" + parallel);
            WriteHistory(earlier);
            Fresh();
            const std::string settings =
                c.settings.find("[PRINTERS]") != std::string::npos
                    ? Replaced(c.settings, "[PRINTERS]\n",
                               std::string("[PRINTERS]\nPARALLEL=") + parallel + "\n")
                    : c.settings + "[PRINTERS]\nPARALLEL=" + parallel + "\n";
            Settings(settings + kReport);
            Scenario(c.scenario);
            const std::string out = RunIn("upgrade.ini");
            const std::string warning =
                UnfinishedStepWarning(kStoppedAt, "QX421001", "TABLE", c.takes);
            const size_t said = out.find("Detected 2 printer(s)\n" + warning);
            EXPECT_NE(said, std::string::npos) << out;
            // Once (the summary side by side repeats it, indented).
            EXPECT_EQ(out.find("\nWarning:", said + 30), std::string::npos) << out.substr(said);
            EXPECT_EQ(Received(kSerial1Hex, "TABLE").empty(), c.received != "TABLE");
            EXPECT_EQ(Received(kSerial1Hex, "USB").empty(), c.received.empty());
            EXPECT_EQ(Closed().size(), c.takes ? 1u : 0u);
            const bool saidAgain =
                RunIn("--list").find(UnfinishedStepWarning(kStoppedAt, "QX421001", "TABLE",
                                                           false)) != std::string::npos;
            EXPECT_EQ(saidAgain, !c.takes);
        }
    }
}

// What a half-written printer shows of its half-written kinds is no reason to refuse it; a
// newer version of a kind that finished still is.
TEST_F(HalfWritten, TheGuardJudgesTheKindsThatFinished) {
    MakeFourImages();
    const std::string earlier = EarlierRun("QX421001", kSerial1Hex, "DSP");
    const std::string guard =
        "runs MAIN 03.0b, newer than the 03.0a this upgrade brings: left as it is. Set "
        "[VERSIONS] ALLOW_OLDER=1 to install it anyway.\n";
    struct Case {
        const char* what;
        const char* shows;
        bool refused;
    };
    const Case cases[] = {
        {"a newer version of its half-written kind", "DSP_VERSION=01.20\n", false},
        {"a newer version of a kind that finished", "MAIN_VERSION=03.0b\n", true},
    };
    for (const char* parallel : {"0", "1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", PARALLEL=" + parallel);
            WriteHistory(earlier);
            Fresh();
            Settings(std::string(kAllFour) + kExpected + kReport +
                     "[PRINTERS]\nPARALLEL=" + parallel + "\n");
            Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=1\nREWRITE_MS=300\n[PRINTER1]\n" +
                     std::string(c.shows));
            const std::string plan = RunIn("--plan upgrade.ini");
            const std::string line =
                c.refused ? "No1 [QX421001] " + guard
                          : "No1 [QX421001] may be half-written (a run on 2027-01-03 18:41 "
                            "stopped during its DSP image): would take USB, MAIN, DSP and TABLE "
                            "again.\n";
            EXPECT_NE(plan.find("image; it may be half-written. Run the upgrade again to "
                                "rewrite it.\n" +
                                line),
                      std::string::npos)
                << plan;

            const std::string out = RunIn("upgrade.ini");
            const std::string refusal =
                (std::string(parallel) == "1" ? "No1 [QX421001] " : "") + guard;
            EXPECT_EQ(out.find(refusal) != std::string::npos, c.refused) << out;
            EXPECT_EQ(Received(kSerial1Hex, "USB").empty(), c.refused);
            EXPECT_EQ(Report()["printers"][0]["outcome"], c.refused ? "newer" : "upgraded");
            EXPECT_EQ(Closed().size(), c.refused ? 0u : 1u);
        }
    }
}

// Started as a dropped file, a run that completed but named a printer that may be half-written
// keeps its window open until Enter, so that the warning is read.
TEST_F(HalfWritten, ACompletedRunThatSaidItKeepsItsWindowOpen) {
    if (!TerminalAvailable()) GTEST_SKIP() << "no tmux";
    MakeFourImages();
    WriteHistory(EarlierRun("QX421001", kSerial1Hex, "MAIN"));
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
    const std::string press = "Press Enter to close this window.\n";
    const Terminal terminal = StartInTerminal(dir_, "upgrade.ini");
    ASSERT_TRUE(terminal.started);
    EXPECT_TRUE(AwaitScreen(terminal, "No1.", 60)) << TerminalScreen(terminal);
    EXPECT_TRUE(AwaitScreen(terminal, press, 60)) << TerminalScreen(terminal);
    EXPECT_EQ(AwaitExit(terminal, 1), -1);  // still waiting
    TypeKeys(terminal, "Enter");
    EXPECT_EQ(AwaitExit(terminal, 30), 0) << TerminalScreen(terminal);
    CloseTerminal(terminal);
    EXPECT_EQ(Closed().size(), 1u);
}

}  // namespace
}  // namespace e2e
