// The history that outlives a run: what every run appends to the history file, paired step by
// step and valid against its schema; what the next run makes of a run that was killed, of a torn
// last line and of a history it cannot write; the bound on its length; and --history.
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/history_reading.h"
#include "e2e/report_reading.h"

namespace e2e {
namespace {

// A zone of its own, half an hour off the hour, so that a local time is never taken for UTC.
const char kZone[] = "XST-5:30";

class History : public ReportingEndToEnd {
protected:
    // The history at its place in the test's folder.
    std::string Path() const { return HistoryPathOf(dir_); }
    std::string PathAsShown() const { return AsToolSeesIt(Path()); }

    // Every record of the history, each line checked against the published schema.
    std::vector<json> Records() const {
        EXPECT_EQ(HistoryFaults(Path()), "");
        std::vector<json> records;
        std::istringstream lines(ReadFile(Path()));
        std::string line;
        while (std::getline(lines, line)) {
            records.push_back(json::accept(line) ? json::parse(line) : json::object());
        }
        return records;
    }

    void WriteHistory(const std::string& text) {
        std::filesystem::create_directories(dir_ + "/state/qx40fwup");
        WriteFile(Path(), text);
    }

    std::string RunIn(const std::string& args) {
        return Run(args, ToolPath(), "TZ=" + std::string(kZone));
    }
};

std::vector<std::string> Kinds(const std::vector<json>& records) {
    std::vector<std::string> kinds;
    for (const json& record : records) kinds.push_back(record.value("record", "?"));
    return kinds;
}

// Every pending step is ended once, after it, by a record of the same run, printer and kind; no
// step ends that did not begin.
void ExpectEveryStepPaired(const std::vector<json>& records) {
    std::map<std::string, int> open;
    for (const json& record : records) {
        const std::string what = record.value("record", "");
        if (what == "pending") {
            EXPECT_EQ(open[StepKey(record)]++, 0) << record;
        } else if (what == "done" || what == "failed" || what == "interrupted" ||
                   what == "unfinished") {
            EXPECT_EQ(open[StepKey(record)]--, 1) << record;
        }
    }
    for (const auto& step : open) EXPECT_EQ(step.second, 0) << step.first;
}

const char* const kStepKinds[] = {"USB", "MAIN", "DSP", "TABLE"};
// What the simulator's printers show before an upgrade, and what the four images bring.
const char* const kBefore[] = {"01.07", "02.12", "01.05", "00.03"};
const char* const kExpected[] = {"02.01", "03.0a", "01.10", "ff.ff"};

// A good run of two printers: its console is the run's without a history, byte for byte, and the
// history holds its first line, each image step pending then done, each printer's readout, and its
// last line.
TEST_F(History, AGoodRunOfTwoPrintersIsRecordedStepByStep) {
    MakeFourImages();
    Settings(std::string(kAllFour) + "[REPORT]\nFILEPATH=report.json\n");
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n");
    EXPECT_EQ(RunIn("upgrade.ini"),
              Header() + Counts(2) + FullPrinter(1, "QX421001", 2) + FullPrinter(2, "QX421002", 2));
    const std::vector<json> records = Records();
    std::vector<std::string> expected = {"run"};
    for (int printer = 0; printer < 2; ++printer) {
        for (int k = 0; k < 4; ++k) expected.insert(expected.end(), {"pending", "done"});
        expected.push_back("versions");
    }
    expected.push_back("end");
    ASSERT_EQ(Kinds(records), expected);
    ExpectEveryStepPaired(records);
    const json& start = records.front();
    EXPECT_EQ(start["mode"], "upgrade");
    EXPECT_EQ(start["version"], QX40_VERSION);
    EXPECT_EQ(start["settings"], AsToolSeesIt(dir_ + "/upgrade.ini"));
    EXPECT_NE(start["computer"], "");
    for (const json& record : records) EXPECT_EQ(record["run"], start["run"]) << record;
    const char* const files[] = {"usb.fw", "main.fw", "dsp.fw", "table.fw"};
    const int sizes[] = {10000, 70000, 5000, 3000};
    for (int printer = 0; printer < 2; ++printer) {
        const char* serial = printer == 0 ? "QX421001" : "QX421002";
        for (int k = 0; k < 4; ++k) {
            const json& pending = records[1 + printer * 9 + 2 * k];
            SCOPED_TRACE(std::string(serial) + " " + kStepKinds[k]);
            EXPECT_EQ(pending["serial"], serial);
            EXPECT_EQ(pending["serial_hex"], printer == 0 ? kSerial1Hex : kSerial2Hex);
            EXPECT_EQ(pending["kind"], kStepKinds[k]);
            EXPECT_EQ(pending["computer"], start["computer"]);
            EXPECT_EQ(pending["image"],
                      json({{"path", AsToolSeesIt(dir_ + "/" + files[k])}, {"size", sizes[k]}}));
            EXPECT_TRUE(pending["before"].is_null());
            EXPECT_TRUE(pending["expected"].is_null());
        }
        EXPECT_EQ(
            records[9 + printer * 9]["versions"],
            json({{"USB", "02.01"}, {"MAIN", "03.0a"}, {"DSP", "01.10"}, {"TABLE", "ff.ff"}}));
    }
    EXPECT_EQ(records.back()["outcome"], "completed");
    EXPECT_EQ(Report()["history"], PathAsShown());
}

// Side by side the steps of the printers interleave; each is still paired, in its printer's own
// order. With SKIP_CURRENT's readout, the SHA-256 and [VERSIONS], each pending step carries what
// the printer showed before its first image, the image's digest and the version expected.
TEST_F(History, BothRunsRecordWhatEachStepWasToBring) {
    MakeFourImages();
    const std::string usbDigest = Sha256Sum(dir_ + "/usb.fw");
    const std::string settings =
        "[USB]\nFILEPATH=usb.fw\nSHA256=" + usbDigest +
        "\n[MAIN]\nFILEPATH=main.fw\n[DSP]\nFILEPATH=dsp.fw\n[TABLE]\nFILEPATH=table.fw\n"
        "[TIME]\nUSB_WAIT_TIME=999\nDISP_WAIT_TIME=0\n"
        "[VERSIONS]\nUSB=02.01\nMAIN=03.0A\nDSP=01.10\nTABLE=ff.ff\nSKIP_CURRENT=1\n";
    for (const char* parallel : {"0", "1"}) {
        SCOPED_TRACE(std::string("PARALLEL=") + parallel);
        std::filesystem::remove_all(dir_ + "/state");
        Settings(settings + "[PRINTERS]\nPARALLEL=" + parallel + "\n");
        Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=1\n");
        RunIn("upgrade.ini");
        const std::vector<json> records = Records();
        ExpectEveryStepPaired(records);
        std::map<std::string, std::vector<std::string>> steps;
        for (const json& record : records) {
            if (record["record"] != "pending") continue;
            steps[record["serial"]].push_back(record["kind"]);
            const size_t k = steps[record["serial"]].size() - 1;
            EXPECT_EQ(record["before"], kBefore[k]);
            EXPECT_EQ(record["expected"], kExpected[k]);
            EXPECT_EQ(record["image"].contains("sha256"), k == 0);
            if (k == 0) {
                EXPECT_EQ(record["image"]["sha256"], usbDigest);
            }
        }
        const std::vector<std::string> order(std::begin(kStepKinds), std::end(kStepKinds));
        EXPECT_EQ(steps["QX421001"], order);
        EXPECT_EQ(steps["QX421002"], order);
        EXPECT_EQ(records.back()["outcome"], "completed");
    }
}

// A printer that fails has its step's failed record, with the code when there is one and the
// text as the report's error gives them; the run's last line says it failed.
TEST_F(History, AFailedStepCarriesItsCodeAndText) {
    struct Case {
        const char* what;
        std::string scenario;
        const char* serial;
        const char* kind;
        json code;
        const char* text;
    };
    const Case cases[] = {
        {"a transfer that fails with a code",
         "[FLEET]\nCOUNT=2\n[FAULT1]\nOP=PrnStartDownload\nAT=6\nCODE=3200\n", "QX421002", "MAIN",
         3200, "Failed to transferring to download start mode"},
        {"a Failed status in a rewrite wait", "[FLEET]\nCOUNT=2\n[PRINTER1]\nSTATUS=2100,2504\n",
         "QX421001", "MAIN", 2504, "Undefined error"},
        {"the tool's own failure, without a code",
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[FAULT1]\nOP=PrnGetStatus\nACTION=RESIZE\nFILE=" + dir_ +
             "/main.fw\nVALUE=100\n",
         "QX421002", "MAIN", nullptr, "MAIN DownLoad file read error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ + "/state");
        MakeFourImages();
        Settings(std::string(kAllFour) + "[REPORT]\nFILEPATH=report.json\n");
        Scenario(c.scenario);
        RunIn("upgrade.ini");
        const std::vector<json> records = Records();
        ExpectEveryStepPaired(records);
        std::vector<json> failed;
        for (const json& record : records) {
            if (record["record"] == "failed") failed.push_back(record);
        }
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0]["serial"], c.serial);
        EXPECT_EQ(failed[0]["kind"], c.kind);
        EXPECT_EQ(failed[0].contains("code"), !c.code.is_null());
        if (!c.code.is_null()) {
            EXPECT_EQ(failed[0]["code"], c.code);
        }
        EXPECT_EQ(failed[0]["text"], c.text);
        const json report = Report();
        for (const json& printer : report["printers"]) {
            if (printer["serial"] == c.serial) {
                EXPECT_EQ(printer["error"]["text"], c.text);
            }
        }
        EXPECT_EQ(records.back()["record"], "end");
        EXPECT_EQ(records.back()["outcome"], "failed");
    }
}

// HISTORY=None keeps none: no file, the report says so, the console is the same.
TEST_F(History, NoneKeepsNoHistory) {
    MakeFourImages();
    Settings(std::string(kAllFour) + "[REPORT]\nFILEPATH=report.json\nHISTORY=None\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n");
    EXPECT_EQ(RunIn("upgrade.ini"), Header() + Counts(1) + FullPrinter(1, "QX421001", 2));
    // (The folder itself may be there: on Windows the run lock writes down its holder there.)
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/state/qx40fwup/history.jsonl"));
    EXPECT_TRUE(Report()["history"].is_null());
}

// A history that cannot be written is said once, beside the settings' warnings, in the summary
// and the report; the run goes on, and its exit status is that of the run.
TEST_F(History, AHistoryThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    struct Case {
        const char* what;
        std::string history;      // HISTORY=, or empty for the default place
        std::string environment;  // where the default place is
        std::string shown;        // the history's path as the warning gives it
        std::string reason;
    };
    WriteFile(dir_ + "/blocker", "a file where a folder should be");
    const Case cases[] = {
        {"its default folder cannot be made", "",
         "XDG_STATE_HOME='" + dir_ + "/blocker/state' ProgramData='" +
             AsToolSeesIt(dir_ + "/blocker/state") + "'",
         AsToolSeesIt(dir_ + "/blocker/state/qx40fwup/history.jsonl"),
         AsToolSeesIt(dir_ + "/blocker") + " is not a folder"},
        {"the folder the settings name is missing", "HISTORY=missing/history.jsonl\n", "",
         AsToolSeesIt(dir_ + "/missing/history.jsonl"), "its folder is missing"},
    };
    MakeFourImages();
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(std::string(kAllFour) + "[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n" + c.history);
        const ToolResult result =
            RunToolIn(dir_, "--exit-status upgrade.ini", ToolPath(), c.environment);
        const std::string warning = HistoryNotWritten(c.shown, c.reason);
        EXPECT_EQ(result.out, Header() + warning + Counts(1) + FullPrinter(1, "QX421001", 2) +
                                  "Summary:\n  No1 [QX421001] upgraded\n  " + warning +
                                  "Result: all 1 printer(s) upgraded.\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Report()["warnings"], json::array({warning.substr(9, warning.size() - 10)}));
    }
}

// A run killed during a rewrite wait (as a power cut stops it) leaves its step pending. Every
// later run names it once for that printer, when that printer is connected, whatever printers
// the settings choose; a run without it, and an inventory, leave the step pending.
TEST_F(History, AStepLeftPendingIsNamedByEveryRunThatSeesItsPrinter) {
    MakeFourImages();
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=1000000\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetStatus", 2));
    SignalTool(tool, "KILL");
    FinishTool(tool, 30);
    std::vector<json> records = Records();
    ASSERT_GE(records.size(), 4u);
    const json pending = records.back();
    EXPECT_EQ(pending["record"], "pending");
    EXPECT_EQ(pending["serial"], "QX421001");
    EXPECT_EQ(pending["kind"], "MAIN");
    const std::string warning =
        UnfinishedStepWarning(InZone(pending["time"]), "QX421001", "MAIN", false);

    // Without that printer nothing is said, and the step stays pending.
    Scenario("[FLEET]\nCOUNT=1\n[PRINTER1]\nSERIAL=QX421009\n");
    EXPECT_EQ(RunIn("--list").find("Warning:"), std::string::npos);
    EXPECT_EQ(Records().back()["record"], "end");

    Settings("[PRINTERS]\nSERIALS=QX421002\n[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
    Scenario("[FLEET]\nCOUNT=2\n");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::string out = RunIn("--list upgrade.ini");
        const std::string counted = "\nDetected 2 printer(s)\n";
        EXPECT_EQ(out.substr(0, InventoryBanner().size() + counted.size() + warning.size()),
                  InventoryBanner() + counted + warning);
        // Once on the console, once in the summary.
        EXPECT_EQ(out.find(warning, out.find(warning) + 1), out.find("  " + warning) + 2);
        EXPECT_EQ(Report()["warnings"], json::array({warning.substr(9, warning.size() - 10)}));
        records = Records();
        for (const json& record : records) EXPECT_NE(record["record"], "unfinished") << record;
    }
}

// An interrupt ends its step as interrupted, and the run's last line says so.
TEST_F(History, AnInterruptedRunEndsItsStepAsInterrupted) {
    MakeFourImages();
    Settings(
        "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\n[TIME]\nUSB_WAIT_TIME=60000\n"
        "DISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=2\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    ASSERT_TRUE(AwaitCalls(tool, "PrnEndDownload", 1));
    SignalTool(tool, "INT");
    FinishTool(tool, 30);
    const std::vector<json> records = Records();
    EXPECT_EQ(Kinds(records), (std::vector<std::string>{"run", "pending", "interrupted", "end"}));
    ExpectEveryStepPaired(records);
    EXPECT_EQ(records[2]["kind"], "USB");
    EXPECT_EQ(records.back()["outcome"], "interrupted");
}

// A torn last line, as a power cut leaves it, is skipped and said once; the next record starts
// a line of its own.
TEST_F(History, ATornLastLineIsSkippedAndSaidOnce) {
    const std::string earlier =
        "{\"record\": \"run\", \"run\": \"20261201T080000Z-100\", \"time\": "
        "\"2026-12-01T08:00:00.000Z\", \"computer\": \"kiosk\", \"mode\": \"inventory\", "
        "\"version\": \"1.0.0\", \"settings\": null}\n";
    const std::string torn = "{\"record\": \"end\", \"run\": \"2026120";
    WriteHistory(earlier + torn);
    Scenario("[FLEET]\nCOUNT=1\n");
    const std::string out = RunIn("--list");
    EXPECT_EQ(out.substr(0, InventoryBanner().size() + TornHistoryWarning(PathAsShown()).size()),
              InventoryBanner() + TornHistoryWarning(PathAsShown()));
    const std::string text = ReadFile(Path());
    ASSERT_EQ(text.compare(0, earlier.size() + torn.size() + 1, earlier + torn + "\n"), 0);
    // Past the torn line, every line is a record of the run.
    WriteHistory(earlier + text.substr(earlier.size() + torn.size() + 1));
    EXPECT_EQ(Kinds(Records()), (std::vector<std::string>{"run", "run", "versions", "end"}));
    WriteHistory(text);
    EXPECT_EQ(RunIn("--list").find("Warning:"), std::string::npos);
}

// The file never holds more than 10,000 records: a run that would pass them keeps the newest.
TEST_F(History, TheHistoryStaysWithinItsBound) {
    std::string full;
    for (int i = 0; i < 10000; ++i) {
        char line[256];
        snprintf(line, sizeof line,
                 "{\"record\": \"end\", \"run\": \"20261201T080000Z-%d\", \"time\": "
                 "\"2026-12-01T08:00:00.000Z\", \"outcome\": \"completed\"}\n",
                 i);
        full += line;
    }
    WriteHistory(full);
    Scenario("[FLEET]\nCOUNT=1\n");
    RunIn("--list");
    std::vector<json> records;
    std::istringstream lines(ReadFile(Path()));
    for (std::string line; std::getline(lines, line);) {
        records.push_back(json::accept(line) ? json::parse(line) : json::object());
    }
    EXPECT_LE(records.size(), 10000u);
    ASSERT_GE(records.size(), 4u);
    // The earlier records kept are the newest, then the run's own.
    EXPECT_EQ(Kinds(std::vector<json>(records.end() - 3, records.end())),
              (std::vector<std::string>{"run", "versions", "end"}));
    EXPECT_EQ(records[records.size() - 4]["run"], "20261201T080000Z-9999");
    EXPECT_NE(records.front()["run"], "20261201T080000Z-0");
}

// `count` records of earlier runs, each one line, numbered from 0 in their run ids.
std::string EarlierRecords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[256];
        snprintf(line, sizeof line,
                 "{\"record\": \"end\", \"run\": \"20261201T080000Z-%d\", \"time\": "
                 "\"2026-12-01T08:00:00.000Z\", \"outcome\": \"completed\"}\n",
                 i);
        text += line;
    }
    return text;
}

// The bound to the record: a file may reach 10,000 records and never pass them, whatever number
// of records one run appends; the append that would pass them first keeps the newest 9,000.
// An inventory appends its run's first line, one readout per printer and its last line.
TEST_F(History, TheBoundHoldsAtEveryRecordOfARun) {
    const struct {
        int earlier;    // records in the file before the run
        int printers;   // of the inventory
        size_t after;   // records in the file after it
        int firstKept;  // the number of the first earlier record still there
    } cases[] = {
        {9998, 0, 10000, 0},     // two records reach the bound
        {10000, 0, 9002, 1000},  // the first record would pass it
        {9999, 3, 9004, 1000},   // the second would: so would each one after it, uncounted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlier);
        WriteHistory(EarlierRecords(c.earlier));
        Scenario("[FLEET]\nCOUNT=" + std::to_string(c.printers) + "\n");
        RunIn("--list");
        const std::vector<json> records = Records();
        ASSERT_EQ(records.size(), c.after);
        EXPECT_EQ(records.front()["run"], "20261201T080000Z-" + std::to_string(c.firstKept));
        EXPECT_EQ(records[records.size() - c.printers - 3]["run"],
                  "20261201T080000Z-" + std::to_string(c.earlier - 1));
        EXPECT_EQ(records.back()["record"], "end");
    }
}

// Two runs of one printer stopped during its images, each leaving a step pending: the next run
// that sees it names the newest, the image it was taking last.
TEST_F(History, OfTwoStepsLeftPendingTheNewestIsNamed) {
    const auto pending = [](const char* run, const char* time, const char* kind) {
        return std::string("{\"record\": \"pending\", \"run\": \"") + run + "\", \"time\": \"" +
               time +
               "\", \"computer\": \"kiosk\", \"serial\": \"QX421001\", \"serial_hex\": "
               "\"5158343231303031\", \"kind\": \"" +
               kind + "\", \"image\": {\"path\": \"/fw/" + kind +
               ".fw\", \"size\": 4096}, \"before\": null, \"expected\": null}\n";
    };
    const char older[] = "2026-12-01T08:00:05.000Z";
    const char newer[] = "2026-12-02T09:45:00.000Z";
    WriteHistory(pending("20261201T080000Z-100", older, "USB") +
                 pending("20261202T093000Z-200", newer, "MAIN"));
    Scenario("[FLEET]\nCOUNT=1\n");
    const std::string out = RunIn("--list");
    const std::string warning = UnfinishedStepWarning(InZone(newer), "QX421001", "MAIN", false);
    const std::string counted = "\nDetected 1 printer(s)\n";
    EXPECT_EQ(out.substr(0, InventoryBanner().size() + counted.size() + warning.size()),
              InventoryBanner() + counted + warning);
    EXPECT_EQ(out.find("Warning:", out.find(warning) + 1), std::string::npos) << out;
}

// A rehearsal's run is marked so in the history, and --history marks each of its steps: the
// steps of simulated printers are never taken for a real printer's.
TEST_F(History, ARehearsalsStepsAreMarkedAsSuch) {
    MakeFourImages();
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n");
    RunIn("upgrade.ini");
    // No scenario named: the built-in fleet of two, a rehearsal.
    Run("upgrade.ini", ToolPath(), "QX40SIM_SCENARIO= TZ=" + std::string(kZone));
    std::vector<bool> rehearsals;
    for (const json& record : Records()) {
        if (record["record"] == "run") rehearsals.push_back(record.value("rehearsal", false));
    }
    EXPECT_EQ(rehearsals, (std::vector<bool>{false, true}));
    std::vector<std::string> results;
    std::istringstream lines(RunIn("--history"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const size_t end = line.rfind("done");
        results.push_back(end == std::string::npos ? line
                                                   : line.substr(end, line.find("  ", end) - end));
    }
    EXPECT_EQ(results, (std::vector<std::string>{"done", "done (rehearsal)", "done (rehearsal)"}));
}

// The history --history reads: two runs, one that was killed (its step named by the next), and
// one still under way.
std::string Fixture() {
    const auto step = [](const char* run, const char* time, const char* serial, const char* hex,
                         const char* kind, const char* before) {
        return std::string("{\"record\": \"pending\", \"run\": \"") + run + "\", \"time\": \"" +
               time + "\", \"computer\": \"kiosk\", \"serial\": \"" + serial +
               "\", \"serial_hex\": \"" + hex + "\", \"kind\": \"" + kind +
               "\", \"image\": {\"path\": \"/fw/" + kind +
               ".fw\", \"size\": 4096}, \"before\": " + before + ", \"expected\": null}\n";
    };
    const auto end = [](const char* what, const char* run, const char* hex, const char* kind,
                        const char* rest) {
        return std::string("{\"record\": \"") + what + "\", \"run\": \"" + run +
               "\", \"time\": \"2026-12-01T09:00:00.000Z\", \"serial\": \"x\", \"serial_hex\": \"" +
               hex + "\", \"kind\": \"" + kind + "\"" + rest + "}\n";
    };
    const char a[] = "20261201T080000Z-100";
    const char b[] = "20261202T093000Z-200";
    const char c[] = "20261203T101500Z-300";
    const char d[] = "20261204T110000Z-400";
    const char one[] = "5158343231303031";
    const char two[] = "5158343231303032";
    const char kit[] = "5158344130313137";
    return step(a, "2026-12-01T08:00:05.000Z", "QX421001", one, "USB", "\"01.07\"") +
           end("done", a, one, "USB", ", \"duration_ms\": 45200") +
           step(a, "2026-12-01T08:03:10.000Z", "QX421001", one, "MAIN", "\"02.12\"") +
           end("done", a, one, "MAIN", ", \"duration_ms\": 190000") +
           "{\"record\": \"versions\", \"run\": \"20261201T080000Z-100\", \"time\": "
           "\"2026-12-01T08:06:00.000Z\", \"serial\": \"QX421001\", \"serial_hex\": \"" +
           one +
           "\", \"versions\": {\"USB\": \"02.01\", \"MAIN\": \"03.0a\", \"DSP\": \"01.05\", "
           "\"TABLE\": \"00.03\"}}\n" +
           step(a, "2026-12-01T08:07:00.000Z", "QX421002", two, "USB", "null") +
           end("failed", a, two, "USB",
               ", \"code\": 2600, \"text\": \"USB communication error\", \"duration_ms\": 3200") +
           step(b, "2026-12-02T09:30:00.000Z", "QX421002", two, "USB", "null") +
           end("done", b, two, "USB", ", \"duration_ms\": 3720000") +
           step(b, "2026-12-02T10:32:00.000Z", "QX421002", two, "MAIN", "null") +
           end("interrupted", b, two, "MAIN", ", \"duration_ms\": 12400") +
           step(c, "2026-12-03T10:15:00.000Z", "QX4A0117", kit, "DSP", "null") +
           end("unfinished", c, kit, "DSP", ", \"seen_by\": \"20261204T110000Z-400\"") +
           step(d, "2026-12-04T11:00:00.000Z", "QX421001", one, "TABLE", "null");
}

TEST_F(History, TheListShowsTheLastStepsOfEveryPrinterOrOfOne) {
    WriteHistory(Fixture());
    EXPECT_EQ(RunIn("--history"),
              "Date and time     Serial    Kind   Versions        Result       Duration\n"
              "2026-12-01 13:30  QX421001  USB    01.07 -> 02.01  done         45 s\n"
              "2026-12-01 13:33  QX421001  MAIN   02.12 -> 03.0a  done         3 min 10 s\n"
              "2026-12-01 13:37  QX421002  USB    ? ->            failed       3 s\n"
              "2026-12-02 15:00  QX421002  USB    ? -> ?          done         1 h 2 min\n"
              "2026-12-02 16:02  QX421002  MAIN   ? ->            interrupted  12 s\n"
              "2026-12-03 15:45  QX4A0117  DSP    ? ->            unfinished\n"
              "2026-12-04 16:30  QX421001  TABLE  ? ->            pending\n");
    const std::string ofTwo =
        "Date and time     Serial    Kind  Versions  Result       Duration\n"
        "2026-12-01 13:37  QX421002  USB   ? ->      failed       3 s\n"
        "2026-12-02 15:00  QX421002  USB   ? -> ?    done         1 h 2 min\n"
        "2026-12-02 16:02  QX421002  MAIN  ? ->      interrupted  12 s\n";
    for (const char* serial : {"qx421002", "hex:5158343231303032"}) {
        EXPECT_EQ(RunIn(std::string("--history ") + serial), ofTwo) << serial;
    }
    EXPECT_EQ(RunIn("--history QX421009"),
              "No image step of printer [QX421009] is recorded in "
              "the history " +
                  PathAsShown() + ".\n");
}

// Several printers are listed together, oldest first, as the whole list is; a printer named
// twice counts once.
TEST_F(History, TheListShowsSeveralPrintersTogether) {
    WriteHistory(Fixture());
    const std::string ofTwo =
        "Date and time     Serial    Kind  Versions  Result       Duration\n"
        "2026-12-01 13:37  QX421002  USB   ? ->      failed       3 s\n"
        "2026-12-02 15:00  QX421002  USB   ? -> ?    done         1 h 2 min\n"
        "2026-12-02 16:02  QX421002  MAIN  ? ->      interrupted  12 s\n"
        "2026-12-03 15:45  QX4A0117  DSP   ? ->      unfinished\n";
    for (const char* serials : {"QX4A0117 qx421002", "hex:5158343231303032 QX4A0117 QX421002",
                                "QX421009 QX4A0117 QX421002"}) {
        EXPECT_EQ(RunIn(std::string("--history ") + serials), ofTwo) << serials;
    }
    EXPECT_EQ(RunIn("--history QX421008 QX421009"),
              "No image step of printers [QX421008] and [QX421009] is recorded in the history " +
                  PathAsShown() + ".\n");
    const ToolResult result = RunToolIn(dir_, "--history QX421002 QX4A01170");
    EXPECT_EQ(result.out,
              "Error: The printer serial QX4A01170 after --history is not a serial. Run qx40fwup "
              "--help for the usage.\n");
    EXPECT_EQ(result.status, 2);
}

// Of several printers, the last twenty steps of them all.
TEST_F(History, TheListOfSeveralPrintersHoldsTheirLastTwentySteps) {
    std::string text;
    for (int i = 0; i < 45; ++i) {
        char line[512];
        snprintf(line, sizeof line,
                 "{\"record\": \"pending\", \"run\": \"20261201T080000Z-%d\", \"time\": "
                 "\"2026-12-01T08:%02d:00.000Z\", \"computer\": \"kiosk\", \"serial\": "
                 "\"QX42100%d\", \"serial_hex\": \"515834323130303%d\", \"kind\": \"USB\", "
                 "\"image\": {\"path\": \"/fw/usb.fw\", \"size\": 1}, \"before\": null, "
                 "\"expected\": null}\n",
                 i, i, i % 3 + 1, i % 3 + 1);
        text += line;
    }
    WriteHistory(text);
    const std::string out = RunIn("--history QX421001 QX421003");
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 21u) << out;
    // Two steps in every three are theirs: the last twenty are those of steps 15 to 44.
    EXPECT_EQ(lines[1].substr(0, 26), "2026-12-01 13:45  QX421001");
    EXPECT_EQ(lines[2].substr(0, 26), "2026-12-01 13:47  QX421003");
    EXPECT_EQ(lines[20].substr(0, 26), "2026-12-01 14:14  QX421003");
    EXPECT_EQ(out.find("QX421002"), std::string::npos) << out;
}

TEST_F(History, TheListHoldsTheLastTwentySteps) {
    std::string text;
    for (int i = 0; i < 25; ++i) {
        char line[512];
        snprintf(line, sizeof line,
                 "{\"record\": \"pending\", \"run\": \"20261201T080000Z-%d\", \"time\": "
                 "\"2026-12-01T08:%02d:00.000Z\", \"computer\": \"kiosk\", \"serial\": "
                 "\"QX421001\", \"serial_hex\": \"5158343231303031\", \"kind\": \"USB\", "
                 "\"image\": {\"path\": \"/fw/usb.fw\", \"size\": 1}, \"before\": null, "
                 "\"expected\": null}\n",
                 i, i);
        text += line;
    }
    WriteHistory(text);
    const std::string out = RunIn("--history");
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[1].substr(0, 16), "2026-12-01 13:35");
    EXPECT_EQ(lines[20].substr(0, 16), "2026-12-01 13:54");
}

// A step's first end is its result: a later record of the same step's end (a note that it never
// ended, left beside its end) does not replace it.
TEST_F(History, AStepsFirstEndIsItsResult) {
    const std::string head =
        "\"run\": \"20261201T080000Z-1\", \"time\": \"2026-12-01T08:00:00.000Z\", \"serial\": "
        "\"QX421001\", \"serial_hex\": \"5158343231303031\", \"kind\": \"USB\"";
    WriteHistory("{\"record\": \"pending\", " + head +
                 ", \"computer\": \"kiosk\", \"image\": {\"path\": \"/fw/usb.fw\", \"size\": 1}, "
                 "\"before\": null, \"expected\": null}\n"
                 "{\"record\": \"done\", " +
                 head + ", \"duration_ms\": 45200}\n{\"record\": \"unfinished\", " + head +
                 ", \"seen_by\": \"20261202T080000Z-2\"}\n");
    const std::string out = RunIn("--history");
    EXPECT_NE(out.find("  QX421001  USB   ? -> ?    done    45 s\n"), std::string::npos) << out;
}

// The rehearsal kit's steps are marked so in the list, never to be taken for a real printer's.
TEST_F(History, ARehearsalsStepsAreMarkedSo) {
    const auto pending = [](const char* run) {
        return std::string("{\"record\": \"pending\", \"run\": \"") + run +
               "\", \"time\": \"2026-12-01T08:00:00.000Z\", \"computer\": \"kiosk\", \"serial\": "
               "\"QX421001\", \"serial_hex\": \"5158343231303031\", \"kind\": \"USB\", "
               "\"image\": {\"path\": \"/fw/usb.fw\", \"size\": 1}, \"before\": null, "
               "\"expected\": null}\n";
    };
    WriteHistory(
        "{\"record\": \"run\", \"run\": \"20261201T080000Z-1\", \"time\": "
        "\"2026-12-01T08:00:00.000Z\", \"rehearsal\": true}\n" +
        pending("20261201T080000Z-1") + pending("20261201T080000Z-2"));
    const std::string out = RunIn("--history");
    EXPECT_NE(out.find("  QX421001  USB   ? ->      pending (rehearsal)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  QX421001  USB   ? ->      pending\n"), std::string::npos) << out;
}

// An empty or missing history says so in one line; one that cannot be read fails with 1; a
// serial that is none is a usage error.
TEST_F(History, WhatTheListSaysWhenItCannot) {
    const std::string none = "No image step is recorded in the history " + PathAsShown() + ".\n";
    EXPECT_EQ(RunIn("--history"), none);
    WriteHistory("");
    EXPECT_EQ(RunIn("--history"), none);
    std::filesystem::remove(Path());
    std::filesystem::create_directories(Path());
    ToolResult result = RunToolIn(dir_, "--history");
    EXPECT_EQ(result.out, "Error: The history " + PathAsShown() + " cannot be read: a folder.\n");
    EXPECT_EQ(result.status, 1);
    result = RunToolIn(dir_, "--history QX4A01170");
    EXPECT_EQ(result.out,
              "Error: The printer serial QX4A01170 after --history is not a serial. Run qx40fwup "
              "--help for the usage.\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
}

}  // namespace
}  // namespace e2e
