// The run report against what the journal shows happened: a table of runs, each report parsed
// with a JSON library and checked field by field; complete documents only, whenever read; and
// nothing changed for a run that asks for no report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using json = nlohmann::ordered_json;

namespace {

// These strings are the keys of a printer's "steps" and "times" in the report, and TakenWhole must
// yield the same spelling. Their order is the order in which a run sends the images, and the time
// check in CheckReport walks them that way, so reordering them makes that check fail.
const char* const kKinds[] = {"USB", "MAIN", "DSP", "TABLE"};

// What the journal shows: the kinds each printer (by serial, in hex) took whole.
std::map<std::string, std::set<std::string>> TakenWhole(const std::string& dir) {
    // The second group, the serial after the arrow, is the one kept: what the call answered, not
    // what was asked for.
    const std::regex select("PrnSelectBySerial serial=([0-9a-f]{16}) -> ([0-9a-f]{16})");
    // Only a start that returned 1 sets the kind; a refused start matches nothing here and so
    // opens no transfer.
    const std::regex start("PrnStartDownload kind=(\\d+) .* -> 1");
    const std::regex end("PrnEndDownload -> \\d received=(\\d+)/(\\d+)");
    std::map<std::string, std::set<std::string>> taken;
    // These carry over from line to line, since a start or end line names no printer. An end is
    // credited to the serial selected last and the kind started last.
    std::string serial, kind;
    for (const std::string& line : JournalLines(dir)) {
        std::smatch m;
        if (std::regex_search(line, m, select)) {
            serial = m[2];
        } else if (std::regex_search(line, m, start)) {
            // Kind 6 is USB, 1 is MAIN and 0 is DSP; every other number counts as TABLE.
            const int code = std::stoi(m[1]);
            kind = code == 6 ? "USB" : code == 1 ? "MAIN" : code == 0 ? "DSP" : "TABLE";
        } else if (std::regex_search(line, m, end) && m[1] == m[2] && !kind.empty()) {
            // An image counts only when the end line's two numbers are equal. A printer that took
            // nothing whole gets no entry at all, so callers must look it up with find.
            taken[serial].insert(kind);
            // Clearing the kind keeps a further end line without a start of its own from being
            // counted.
            kind.clear();
        }
    }
    return taken;
}

// What CheckReport compares a report with. The length of `printers` matters too: a run over two
// printers that stops at the first expects one entry, as in {"failed", {"failed"}}.
struct Expected {
    const char* outcome;
    std::vector<std::string> printers;  // each printer's outcome
};

// Each test writes settings and a scenario into its own folder, runs the tool there through Run or
// StartToolIn, then reads report.json back with ReadReport. CheckReport compares it with
// journal.txt of the same folder, so it must follow the run it checks, before another run replaces
// either file.
class Report : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = MakeTestDir(std::string("report-") + info->name());
        // The sizes, names, dates and versions given here come back as literals in CheckReport and
        // in the tests' expected images, so both sides must change together. The first argument is
        // the size of the whole file: 10000 here is the "size" the report gives.
        WriteBytes(dir_ + "/usb.fw",
                   ImageWithTrailer(10000, 1, "RPTUSB", "USB CONTROLLER", "2026/12/01", 2, 1));
        // The version 3, 10 is chosen for its second part: the report writes each part as two hex
        // digits, so CheckReport expects "03.0a", not "03.10".
        WriteBytes(dir_ + "/main.fw",
                   ImageWithTrailer(7000, 2, "RPTMAIN", "MAIN CONTROLLER", "2026/12/02", 3, 10));
        WriteBytes(dir_ + "/dsp.fw",
                   ImageWithTrailer(5000, 3, "RPTDSP", "IMAGE PROCESSOR", "2026/12/03", 1, 0));
        WriteBytes(dir_ + "/table.fw",
                   ImageWithTrailer(3000, 4, "RPTTABLE", "COLOR TABLE", "2026/12/04", 255, 255));
    }

    // The DSP path is the one that varies, so a test can pass "None", a missing file or one
    // already used for another kind. `report` goes last and begins with its own section header, so
    // whatever a caller appends to it cannot fall into [TIME]. WithLimit depends on the exact
    // DISP_WAIT_TIME line.
    static std::string Settings(const std::string& dsp, const std::string& report) {
        return "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\nRESET=1\n[DSP]\nFILEPATH=" + dsp +
               "\n[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=0\nDISP_WAIT_TIME=0\n" + report;
    }

    // Runs the tool on fresh settings, without an earlier run's report unless `keepReport`.
    std::string Run(const std::string& settings, const std::string& scenario,
                    const std::string& args = "upgrade.ini", bool keepReport = false) {
        WriteFile(dir_ + "/upgrade.ini", settings);
        WriteFile(dir_ + "/scenario.ini", scenario);
        // The journal must show this run alone, or TakenWhole would credit it with an earlier
        // run's transfers. Removing a file that does not exist is no error.
        std::filesystem::remove(dir_ + "/journal.txt");
        if (!keepReport) std::filesystem::remove(dir_ + "/report.json");
        const ToolResult result = RunToolIn(dir_, args);
        EXPECT_EQ(result.err, "");
        // The console text is the return value, so the exit status is kept in the fixture for the
        // tests that check it.
        status_ = result.status;
        return result.out;
    }

    // The text is tried with accept first because parse throws on malformed JSON. A bad document
    // has then already failed the expectation, with its text in the message.
    json ReadReport() const {
        const std::string text = ReadFile(dir_ + "/report.json");
        EXPECT_EQ(SchemaFaults(dir_ + "/report.json"), "");
        EXPECT_TRUE(json::accept(text)) << text;
        return json::accept(text) ? json::parse(text) : json::object();
    }

    // The fields every report has, and every printer's against the journal.
    void CheckReport(const json& report, const Expected& expected, bool dspNamed) {
        // ordered_json keeps the keys in document order, so this comparison catches a moved field
        // as well as a missing or extra one. The list fits an upgrade whose settings name no
        // missing printer; otherwise "missing" stands before "printers".
        std::vector<std::string> keys;
        for (const auto& item : report.items()) keys.push_back(item.key());
        const std::vector<std::string> order = {
            "tool",  "version", "mode",  "settings", "history",  "library", "started",
            "ended", "outcome", "error", "images",   "detected", "printers"};
        EXPECT_EQ(keys, order);
        // One after another, each step ends before the next begins (the times sort as text).
        std::string last;
        // `last` runs on from one printer to the next, so a printer's first step is also held
        // against the previous printer's last one. It starts empty, which sorts before any time,
        // and equal times pass.
        for (const json& p : report["printers"]) {
            for (const char* kind : kKinds) {
                const json& times = p["times"][kind];
                // A step without times has nothing to compare and leaves `last` as it was.
                if (times.is_null()) continue;
                const std::string started = times["started"];
                EXPECT_LE(last, started) << kind;
                // A step that began but has no end counts as ending when it started, so the next
                // comparison still has a time to go by.
                last = times["ended"].is_string() ? times["ended"].get<std::string>() : started;
                EXPECT_LE(started, last) << kind;
            }
        }
        EXPECT_EQ(report["tool"], "qx40fwup");
        EXPECT_EQ(report["version"], QX40_VERSION);
        EXPECT_EQ(report["settings"], AsToolSeesIt(dir_ + "/upgrade.ini"));
        EXPECT_TRUE(std::regex_match(report["started"].get<std::string>(),
                                     std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
        EXPECT_TRUE(report["ended"].is_string());
        EXPECT_EQ(report["outcome"], expected.outcome);
        const json& images = report["images"];
        // The indexing below needs these sizes, hence ASSERT. It leaves only this helper: the
        // calling test goes on after it.
        ASSERT_EQ(images.size(), dspNamed ? 4u : 3u);
        EXPECT_EQ(images[0], json({{"kind", "USB"}, {"path", "usb.fw"}, {"size", 10000}}));
        EXPECT_EQ(images[1], json({{"kind", "MAIN"}, {"path", "main.fw"}, {"size", 7000}}));
        // Every scenario checked here has COUNT=2. The number stays 2 even when the run stopped
        // early and `printers` has a single entry.
        EXPECT_EQ(report["detected"], 2);
        const json& printers = report["printers"];
        ASSERT_EQ(printers.size(), expected.printers.size());
        const auto taken = TakenWhole(dir_);
        for (size_t i = 0; i < printers.size(); ++i) {
            const json& p = printers[i];
            SCOPED_TRACE("printer " + std::to_string(i + 1));
            EXPECT_EQ(p["number"], i + 1);
            EXPECT_EQ(p["serial"], i == 0 ? "QX421001" : "QX421002");
            // The hex form is the serial's ASCII bytes: Q is 51, X is 58, 4 is 34 and so on. It is
            // also the key that joins the report to the journal, which gives serials in hex.
            EXPECT_EQ(p["serial_hex"], i == 0 ? "5158343231303031" : "5158343231303032");
            EXPECT_EQ(p["outcome"], expected.printers[i]);
            const auto found = taken.find(p["serial_hex"].get<std::string>());
            for (const char* kind : kKinds) {
                // A printer absent from the map took no image whole, so every one of its steps
                // must be something other than "sent".
                const bool whole = found != taken.end() && found->second.count(kind) != 0;
                const std::string step = p["steps"][kind];
                if (!dspNamed && std::string(kind) == "DSP") {
                    EXPECT_EQ(step, "not named");
                } else {
                    // The check works both ways: "sent" without a complete transfer in the journal
                    // fails, and so does a complete transfer reported as anything else.
                    EXPECT_EQ(step == "sent", whole) << kind << " " << step;
                }
            }
            // An upgraded printer may still have null firmware, when the readout afterwards
            // failed. The versions follow from SetUp: 2, 1 gives "02.01" and 3, 10 gives "03.0a".
            if (p["outcome"] == "upgraded" && !p["firmware"].is_null()) {
                EXPECT_EQ(p["firmware"]["USB"], json({{"name", "RPTUSB"},
                                                      {"type", "USB CONTROLLER"},
                                                      {"date", "2026/12/01"},
                                                      {"version", "02.01"}}));
                EXPECT_EQ(p["firmware"]["MAIN"]["version"], "03.0a");
                EXPECT_EQ(p["firmware"]["TABLE"]["name"], "RPTTABLE");
            }
        }
    }

    std::string dir_;
    int status_ = 0;  // the last run's exit status
};

// The relative path puts the report in the test's folder, where ReadReport looks. The closing
// newline lets callers append another key, such as SUMMARY=1, or a whole section.
const char kReportSection[] = "[REPORT]\nFILEPATH=report.json\n";

// One row of the table below. With a single printer in the report, firstError and lastError
// describe the same entry, so both must be given alike.
struct RunCase {
    const char* what;
    bool dspNamed;
    std::string scenario;
    Expected expected;
    json firstError;  // the first printer's error
    json lastError;   // the last printer's error
    bool firstHasFirmware;
};

// Every row goes through the same steps: run, read, the common checks of CheckReport, then the
// errors of the first and last printer, and last the console text against the report.
TEST_F(Report, TellsForEveryPrinterWhatWasSentAndWhatFailed) {
    const json none = nullptr;
    // In the MAIN failure, AT=6 follows from the number of images: the first printer takes four
    // starts, the second printer's USB is the fifth and its MAIN the sixth. Adding or dropping an
    // image moves the fault to another step.
    const RunCase cases[] = {
        {"two printers upgraded",
         true,
         "[FLEET]\nCOUNT=2\n",
         {"completed", {"upgraded", "upgraded"}},
         none,
         none,
         true},
        {"one image None",
         false,
         "[FLEET]\nCOUNT=2\n",
         {"completed", {"incomplete", "incomplete"}},
         none,
         none,
         false},
        {"the second printer's MAIN transfer fails",
         true,
         "[FLEET]\nCOUNT=2\n[FAULT1]\nOP=PrnStartDownload\nAT=6\nCODE=3200\n",
         {"failed", {"upgraded", "failed"}},
         none,
         {{"step", "MAIN"},
          {"code", 3200},
          {"text", "Failed to transferring to download start mode"}},
         true},
        {"a failed readout",
         true,
         "[FLEET]\nCOUNT=2\n[PRINTER1]\nINFO_FAIL=1\n",
         {"completed", {"upgraded", "upgraded"}},
         {{"step", "readout"}, {"text", "PINFTAG_ENGID information acquisition failure."}},
         none,
         false},
        {"a Failed status in a wait",
         true,
         "[FLEET]\nCOUNT=2\n[PRINTER1]\nSTATUS=2100,2504\n",
         {"failed", {"failed"}},
         {{"step", "MAIN"}, {"code", 2504}, {"text", "Undefined error"}},
         {{"step", "MAIN"}, {"code", 2504}, {"text", "Undefined error"}},
         false},
        {"a list that changes: the second printer leaves",
         true,
         "[FLEET]\nCOUNT=2\n[LIST]\nCHANGE_AFTER=2\nREMOVE=2\n",
         {"failed", {"upgraded", "failed"}},
         none,
         none,
         true},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out =
            Run(Settings(c.dspNamed ? "dsp.fw" : "None", kReportSection), c.scenario);
        const json report = ReadReport();
        CheckReport(report, c.expected, c.dspNamed);
        const json& printers = report["printers"];
        if (printers.empty()) continue;
        EXPECT_EQ(printers[0]["error"], c.firstError);
        EXPECT_EQ(printers[0]["firmware"].is_null(), !c.firstHasFirmware);
        if (!c.lastError.is_null() || c.expected.printers.size() > 1) {
            // The row is picked out by the word "leaves" in its label, so rewording that label
            // sends it to the plain comparison with lastError, which is null there.
            if (std::string(c.what).find("leaves") != std::string::npos) {
                // The selection by number of a printer that left: its code as printed.
                const json& error = printers.back()["error"];
                EXPECT_EQ(error["step"], "selection");
                // Rebuilds the console line from the report's own text and code, as "Error:
                // text(code)", so the two cannot drift apart whatever code the selection gave.
                EXPECT_NE(out.find("Error: " + error["text"].get<std::string>() + "(" +
                                   std::to_string(error["code"].get<int>()) + ")\n"),
                          std::string::npos);
            } else {
                EXPECT_EQ(printers.back()["error"], c.lastError);
            }
        }
        // The console says the same: an own failure's text is its line without "Error: ".
        for (const json& p : printers) {
            // Errors with a code are passed over here; only those that carry text alone are looked
            // for in the output.
            if (p["error"].is_null() || p["error"].contains("code")) continue;
            EXPECT_NE(out.find(p["error"]["text"].get<std::string>()), std::string::npos);
        }
    }
}

TEST_F(Report, WithoutTheSectionTheConsoleIsTheSameAndNoFileIsWritten) {
    const std::string scenario = "[FLEET]\nCOUNT=2\n";
    // The names only, as a set, so that two runs can be compared whatever order the directory is
    // read in.
    const auto listing = [this] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    // The console text of a run without the section is the baseline: neither a path of None nor a
    // real report may change a character of it.
    const std::string without = Run(Settings("dsp.fw", ""), scenario);
    const std::set<std::string> files = listing();
    EXPECT_EQ(files.count("report.json"), 0u);
    for (const std::string& none : {std::string("[REPORT]\nFILEPATH=None\n")}) {
        EXPECT_EQ(Run(Settings("dsp.fw", none), scenario), without);
        EXPECT_EQ(listing(), files);
    }
    EXPECT_EQ(Run(Settings("dsp.fw", kReportSection), scenario), without);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/report.json"));
    // The finished report must stand alone, with no temporary file left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/report.json.tmp"));
}

// A run that could keep no record failed: so says the exit status when one is asked for.
TEST_F(Report, AReportThatCannotBeWrittenStopsTheToolBeforeAnyPrinter) {
    using namespace transcript;
    struct Case {
        const char* args;
        std::string start;  // what comes before the error line
        int status;
    };
    // An upgrade prints its banner and file list before the error, an inventory only its banner,
    // so each case brings its own opening text.
    const std::string upgrade = Banner() + FileList("usb.fw", "main.fw", "dsp.fw", "table.fw");
    for (const Case& c :
         {Case{"upgrade.ini", upgrade, 0}, Case{"--exit-status upgrade.ini", upgrade, 1},
          Case{"--exit-status --list upgrade.ini", InventoryBanner(), 1}}) {
        SCOPED_TRACE(c.args);
        // The folder "missing" is never created, so the report cannot be written there.
        const std::string out = Run(Settings("dsp.fw", "[REPORT]\nFILEPATH=missing/report.json\n"),
                                    "[FLEET]\nCOUNT=2\n", c.args);
        // The full path and the system's words for why not.
        const std::string line = "Error: cannot write the report file " +
                                 AsToolSeesIt(dir_ + "/missing/report.json") + ": ";
        // Only the fixed part is compared, since the reason after it is the system's. ASSERT
        // matters here because the substr below would throw on output shorter than that part.
        ASSERT_EQ(out.compare(0, c.start.size() + line.size(), c.start + line), 0) << out;
        const std::string reason = out.substr(c.start.size() + line.size());
        // regex_match must cover the whole rest: one line that starts in lower case and ends in a
        // full stop. Anything printed after the error therefore fails the test.
        EXPECT_TRUE(std::regex_match(reason, std::regex("[a-z][^\n]*\\.\n"))) << out;
        if (!IsTwinRun()) {
            EXPECT_EQ(reason, "no such file or directory.\n");
        }
        // The failure shows in the exit status only with --exit-status; without it the status
        // stays 0.
        EXPECT_EQ(status_, c.status);
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
    }
}

// Every run that got as far as reading its settings leaves a report that tells its real outcome,
// also when an earlier run's report is in place.
TEST_F(Report, ARunThatStopsBeforeAnyPrinterSaysWhy) {
    struct Case {
        const char* what;
        std::string settings;
        std::string scenario;
        std::string args;
        json error;
        json images;  // a start-up failure lists none
    };
    const std::string twoPrinters = "[FLEET]\nCOUNT=2\n";
    const json noImages = json::array();
    const json fourImages = {{{"kind", "USB"}, {"path", "usb.fw"}, {"size", 10000}},
                             {{"kind", "MAIN"}, {"path", "main.fw"}, {"size", 7000}},
                             {{"kind", "DSP"}, {"path", "dsp.fw"}, {"size", 5000}},
                             {{"kind", "TABLE"}, {"path", "table.fw"}, {"size", 3000}}};
    // Where a run stops decides its images. The first four rows fail while the settings and files
    // are checked, so none are listed; the upgrade whose PrnOpen fails had already got past that
    // and lists all four. The inventory lists none, though its settings name four.
    const Case cases[] = {
        {"a size error",
         Settings("missing.fw", kReportSection),
         twoPrinters,
         "upgrade.ini",
         {{"text", "DSP program file size error."}},
         noImages},
        {"an empty image",
         Settings("empty.fw", kReportSection),
         twoPrinters,
         "upgrade.ini",
         {{"text", "The DSP image " + AsToolSeesIt(dir_ + "/empty.fw") + " is empty."}},
         noImages},
        {"one file for two kinds",
         Settings("main.fw", kReportSection),
         twoPrinters,
         "upgrade.ini",
         {{"text",
           "The same file " + AsToolSeesIt(dir_ + "/main.fw") + " is named for MAIN and DSP."}},
         noImages},
        {"an item of [PRINTERS] that is no serial",
         Settings("dsp.fw", std::string(kReportSection) + "[PRINTERS]\nSERIALS=QX4210019\n"),
         twoPrinters,
         "upgrade.ini",
         {{"text", "The printer serial QX4210019 in [PRINTERS] is not a serial."}},
         noImages},
        {"the listing's open fails",
         Settings("dsp.fw", kReportSection),
         twoPrinters + "[FAULT1]\nOP=PrnOpen\nCODE=1004\n",
         "upgrade.ini",
         {{"code", 1004}, {"text", "Cannot open the USB port"}},
         fourImages},
        {"an inventory whose listing's open fails",
         Settings("dsp.fw", kReportSection),
         twoPrinters + "[FAULT1]\nOP=PrnOpen\nCODE=1004\n",
         "--list upgrade.ini",
         {{"code", 1004}, {"text", "Cannot open the USB port"}},
         noImages},
    };
    WriteFile(dir_ + "/empty.fw", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A completed run comes first so that an older report is really in place, and the ASSERT
        // proves it. The second run passes keepReport as true; otherwise Run would delete that
        // report and the overwriting would go untested.
        Run(Settings("dsp.fw", kReportSection), twoPrinters);
        ASSERT_EQ(ReadReport()["outcome"], "completed");
        Run(c.settings, c.scenario, c.args, true);
        const json report = ReadReport();
        EXPECT_EQ(report["outcome"], "failed");
        EXPECT_EQ(report["error"], c.error);
        EXPECT_EQ(report["images"], c.images);
        EXPECT_TRUE(report["ended"].is_string());
        // The key is absent altogether, not an empty array, when the run reached no printer.
        EXPECT_FALSE(report.contains("printers"));
    }
}

// Puts the limit directly after the DISP_WAIT_TIME line, so that it lands inside [TIME]. The
// settings must contain that line: without it find returns npos and replace throws.
std::string WithLimit(std::string settings) {
    const std::string key = "DISP_WAIT_TIME=0\n";
    return settings.replace(settings.find(key), key.size(), key + "WAIT_LIMIT=2\n");
}

// A printer that answers a flash writing error for ever: with WAIT_LIMIT the wait ends by
// itself, the library closed, and the report gives the step, the last status and the line.
TEST_F(Report, AWaitLimitEndsAWaitThatNeverEnds) {
    const std::string out = Run(WithLimit(Settings("dsp.fw", kReportSection)),
                                "[FLEET]\nCOUNT=2\nSTATUS_DELAY_MS=5\n[PRINTER1]\nSTATUS=3105\n");
    const std::string line =
        "Error: The printer did not finish rewriting within 2 s; its last status was 3105 (Flash "
        "writing error1).\n";
    // Keeps the subtraction below from wrapping round when the output is shorter than the line.
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    const std::string waiting =
        "Finished.                                                  \nWaiting for the printer";
    EXPECT_NE(out.find(waiting), std::string::npos);
    const json report = ReadReport();
    EXPECT_EQ(report["outcome"], "failed");
    // The run stops at the printer that hit the limit, so the second of the two never gets an
    // entry.
    ASSERT_EQ(report["printers"].size(), 1u);
    EXPECT_EQ(report["printers"][0]["outcome"], "failed");
    // The image itself was taken whole before the wait began, so its step stays "sent" although
    // the printer failed at it.
    EXPECT_EQ(report["printers"][0]["steps"]["MAIN"], "sent");
    // The report's text is the console line without "Error: ", 7 characters, and without the final
    // newline: 8 fewer in all.
    EXPECT_EQ(report["printers"][0]["error"],
              json({{"step", "MAIN"}, {"code", 3105}, {"text", line.substr(7, line.size() - 8)}}));
    const std::vector<std::string> calls = JournalLines(dir_);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(CallOf(calls.back()), "PrnClose");
}

TEST_F(Report, NamesTheLibraryItLoadedOrWhyItLoadedNone) {
    Run(Settings("dsp.fw", kReportSection), "[FLEET]\nCOUNT=1\n");
    const std::filesystem::path tool(ToolPath());
    EXPECT_EQ(ReadReport()["library"], AsToolSeesIt((tool.parent_path() / LibraryName()).string()));
    EXPECT_TRUE(ReadReport()["error"].is_null());

    // A copy of the tool in a folder of its own has no printer library beside it, which is what
    // makes loading fail.
    const std::string alone = dir_ + "/alone";
    std::filesystem::create_directories(alone);
    const std::string copy = alone + "/" + tool.filename().string();
    std::filesystem::copy_file(ToolPath(), copy);
    WriteFile(dir_ + "/upgrade.ini", Settings("dsp.fw", kReportSection));
    // An upgrade and an inventory alike, each after a run that completed.
    for (const char* args : {"upgrade.ini", "--list upgrade.ini"}) {
        SCOPED_TRACE(args);
        // The original tool runs first so that the failing copy has a completed report to replace;
        // otherwise a stale "completed" could not be told from a fresh result.
        RunToolIn(dir_, "upgrade.ini");
        ASSERT_EQ(ReadReport()["outcome"], "completed");
        const ToolResult result = RunToolIn(dir_, args, copy);
        const json report = ReadReport();
        EXPECT_EQ(report["outcome"], "failed");
        EXPECT_TRUE(report["library"].is_null());
        const std::string text = report["error"]["text"];
        // "The printer library " is 20 characters, and the 21st must be the first letter of the
        // library's name. The rest of the text is left open here and only has to match the
        // console.
        EXPECT_EQ(text.compare(0, 21, "The printer library " + LibraryName().substr(0, 1)), 0)
            << text;
        EXPECT_NE(result.out.find("Error: " + text + "\n"), std::string::npos) << result.out;
        EXPECT_FALSE(report["error"].contains("code"));
    }
}

TEST_F(Report, AnInterruptMidTransferIsRecorded) {
    WriteFile(dir_ + "/upgrade.ini", Settings("dsp.fw", kReportSection));
    // The delay on each call stretches the transfer, so that the signal after the second
    // PrnSendData arrives while the first image, USB, is still being sent.
    WriteFile(dir_ + "/scenario.ini", "[FLEET]\nCOUNT=2\nCALL_DELAY_MS=50\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    ASSERT_TRUE(AwaitCalls(tool, "PrnSendData", 2));
    SignalTool(tool, "INT");
    FinishTool(tool, 40);
    const json report = ReadReport();
    // One entry is expected, not two: the second printer was detected but the run ended before its
    // turn.
    CheckReport(report, {"interrupted", {"interrupted"}}, true);
    const json& printer = report["printers"][0];
    EXPECT_EQ(printer["steps"]["USB"], "sent");  // the image under way was completed
    EXPECT_EQ(printer["steps"]["MAIN"], "not reached");
    // An interrupt is told by the outcome alone; it is not recorded as the printer's error.
    EXPECT_TRUE(printer["error"].is_null());
}

// Gives the keys in document order, so comparing the result also checks the order of the fields.
std::vector<std::string> Keys(const json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Printers the settings do not name are there, left alone; those named but not connected are
// listed as the settings give them. An inventory of the same has no steps.
TEST_F(Report, AChoiceOfPrintersAndAnInventoryAreRecorded) {
    // One serial is connected and the other is not. The absent one is named twice on purpose: the
    // report must list it once.
    const std::string settings =
        Settings("dsp.fw", std::string(kReportSection) +
                               "[PRINTERS]\nSERIALS=QX421002, QX4NOPE1, QX4NOPE1\n");
    Run(settings, "[FLEET]\nCOUNT=2\n");
    json report = ReadReport();
    EXPECT_EQ(Keys(report),
              (std::vector<std::string>{"tool", "version", "mode", "settings", "history", "library",
                                        "started", "ended", "outcome", "error", "images",
                                        "detected", "missing", "printers"}));
    EXPECT_EQ(report["mode"], "upgrade");
    // A printer the settings name is missing: the run did not do what they asked.
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["error"], json({{"text", "QX4NOPE1 named in the settings is not connected"}}));
    EXPECT_EQ(report["missing"], json::array({"QX4NOPE1"}));
    ASSERT_EQ(report["printers"].size(), 2u);
    // This refers into `report`, which is assigned anew for the inventory below, so it must not be
    // read after that.
    const json& skipped = report["printers"][0];
    EXPECT_EQ(skipped["outcome"], "skipped");
    EXPECT_EQ(skipped["steps"], json({{"USB", "not reached"},
                                      {"MAIN", "not reached"},
                                      {"DSP", "not reached"},
                                      {"TABLE", "not reached"}}));
    EXPECT_TRUE(skipped["error"].is_null());
    EXPECT_TRUE(skipped["firmware"].is_null());
    // The printer that was there is upgraded all the same; only the run as a whole counts as
    // failed.
    EXPECT_EQ(report["printers"][1]["outcome"], "upgraded");

    // The version is set in the scenario so that "04.01" in the report can only have been read
    // from the printer, not taken from main.fw.
    Run(settings, "[FLEET]\nCOUNT=2\n[PRINTER2]\nMAIN_VERSION=04.01\n", "--list upgrade.ini");
    report = ReadReport();
    EXPECT_EQ(report["mode"], "inventory");
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["error"], json({{"text", "QX4NOPE1 named in the settings is not connected"}}));
    EXPECT_EQ(report["images"], json::array());
    EXPECT_EQ(report["missing"], json::array({"QX4NOPE1"}));
    EXPECT_EQ(report["printers"][0]["outcome"], "skipped");
    const json& listed = report["printers"][1];
    EXPECT_EQ(listed["outcome"], "listed");
    // Null, unlike the skipped printer of the upgrade, whose steps are all "not reached".
    EXPECT_TRUE(listed["steps"].is_null());
    EXPECT_TRUE(listed["times"].is_null());
    EXPECT_EQ(listed["firmware"]["MAIN"]["version"], "04.01");
    for (const std::string& line : JournalLines(dir_)) {
        EXPECT_EQ(line.find("Download"), std::string::npos) << line;
        EXPECT_EQ(line.find("PrnSendData"), std::string::npos) << line;
    }

    // A failed inventory readout is the printer's failure, and the run's: a printer not read.
    WriteFile(dir_ + "/upgrade.ini", kReportSection);
    // The same failed readout leaves an upgraded printer "upgraded" and its run "completed"; in an
    // inventory, where reading is the whole job, it fails both.
    Run(kReportSection, "[FLEET]\nCOUNT=1\n[PRINTER1]\nINFO_FAIL=1\n", "--list upgrade.ini");
    report = ReadReport();
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["error"], json({{"text", "1 of 1 printer(s) not read"}}));
    EXPECT_EQ(report["printers"][0]["outcome"], "failed");
    EXPECT_EQ(
        report["printers"][0]["error"],
        json({{"step", "readout"}, {"text", "PINFTAG_ENGID information acquisition failure."}}));
    // Without a [PRINTERS] section no printer can be missing, and the key is left out instead of
    // being empty.
    EXPECT_FALSE(report.contains("missing"));
}

// Polled as fast as it can be read during a slow run, the file only ever holds whole documents.
TEST_F(Report, AReaderOnlyEverSeesCompleteDocuments) {
    WriteFile(dir_ + "/upgrade.ini", Settings("dsp.fw", kReportSection));
    WriteFile(dir_ + "/scenario.ini", "[FLEET]\nCOUNT=6\nCALL_DELAY_MS=2\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    // Distinct documents only, so reading the same one many times does not count as having seen
    // the report change.
    std::set<std::string> seen;
    int reads = 0;
    while (!std::filesystem::exists(dir_ + "/status.txt")) {
        const std::string text = ReadFile(dir_ + "/report.json");
        // An empty read means there is no document yet, so it is neither counted nor taken for a
        // torn one.
        if (text.empty()) continue;
        ++reads;
        ASSERT_TRUE(json::accept(text)) << "a torn document:\n" << text;
        seen.insert(text);
    }
    FinishTool(tool, 60);
    // Without this the test would pass when the loop never caught a document at all.
    EXPECT_GT(reads, 0);
    EXPECT_GE(seen.size(), 3u);  // the run's documents, several of them caught
    EXPECT_EQ(ReadReport()["outcome"], "completed");
}

// A serial of any bytes: the text up to its zero byte, every byte that is not printable ASCII
// escaped, so the document is plain ASCII; the hex form gives all 8 bytes.
TEST_F(Report, SerialsOfAnyBytesAreValidJsonAndExact) {
    // The serial holds a quote, a backslash, a newline, the byte ff and 7f before "AB" and the
    // zero byte, so it exercises both JSON's own escapes and bytes outside printable ASCII.
    Run(Settings("None", kReportSection),
        "[FLEET]\nCOUNT=1\n[PRINTER1]\nSERIAL_HEX=225c0aff7f414200\n");
    const std::string text = ReadFile(dir_ + "/report.json");
    // The unsigned type is essential: where char is signed, a byte of 0x80 or more would be
    // negative and pass the comparison.
    for (unsigned char c : text) ASSERT_LT(c, 0x80) << text;
    const json report = ReadReport();
    ASSERT_EQ(report["printers"].size(), 1u);
    // The byte ff becomes the character U+00FF, which the parser returns as UTF-8 c3 bf. The
    // literal is split before AB because a hex escape takes every hex digit that follows, and A
    // and B are hex digits.
    EXPECT_EQ(report["printers"][0]["serial"],
              "\"\\\n\xc3\xbf\x7f"
              "AB");
    EXPECT_EQ(report["printers"][0]["serial_hex"], "225c0aff7f414200");
    EXPECT_EQ(report["printers"][0]["outcome"], "incomplete");
}

// A write that fails during the run is said once, and the run goes on with every printer.
TEST_F(Report, ALaterWriteThatFailsIsSaidOnceAndTheRunGoesOn) {
    WriteFile(dir_ + "/upgrade.ini", Settings("dsp.fw", kReportSection));
    WriteFile(dir_ + "/scenario.ini", "[FLEET]\nCOUNT=2\nCALL_DELAY_MS=20\n");
    const RunningTool tool = StartToolIn(dir_, "upgrade.ini");
    // The first document is written before the listing; a folder then takes the report's name.
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetPrinterList", 1));
    // The call delay leaves time to swap the file for a folder of the same name before the next
    // write, which then cannot put a file there.
    ASSERT_TRUE(std::filesystem::remove(dir_ + "/report.json"));
    std::filesystem::create_directory(dir_ + "/report.json");
    const FinishedTool done = FinishTool(tool, 60);
    // The run was not asked for --exit-status, so the failed writes do not show here.
    EXPECT_EQ(done.status, 0);
    const std::string line = "Error: cannot write the report file " +
                             AsToolSeesIt(dir_ + "/report.json") +
                             (IsTwinRun() ? ": " : ": is a directory.\n");
    const size_t at = done.result.out.find(line);
    EXPECT_NE(at, std::string::npos) << done.result.out;
    // The first and the last occurrence are at the same place, so the line was printed exactly
    // once, however many writes failed.
    EXPECT_EQ(done.result.out.rfind(line), at);
    size_t completed = 0;
    for (size_t i = 0;
         (i = done.result.out.find("Completed firmware upgrade.", i)) != std::string::npos; ++i) {
        ++completed;
    }
    // Both printers were finished after the report had become unwritable.
    EXPECT_EQ(completed, 2u);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/report.json.tmp"));
}

// The report is read where the console is not: a run whose report could not be written says so
// in its summary, in the system's words, and an exit status asked for is 1 though it completed.
TEST_F(Report, AReportThatCouldNotBeWrittenIsInTheSummaryAndTheExitStatus) {
    WriteFile(dir_ + "/upgrade.ini",
              Settings("dsp.fw", std::string(kReportSection) + "SUMMARY=1\n"));
    WriteFile(dir_ + "/scenario.ini", "[FLEET]\nCOUNT=2\nCALL_DELAY_MS=20\n");
    // Same set-up as the test before, but with --exit-status and a summary asked for, so the
    // failed report must now show in both.
    const RunningTool tool = StartToolIn(dir_, "--exit-status upgrade.ini");
    ASSERT_TRUE(AwaitCalls(tool, "PrnGetPrinterList", 1));
    ASSERT_TRUE(std::filesystem::remove(dir_ + "/report.json"));
    std::filesystem::create_directory(dir_ + "/report.json");
    const FinishedTool done = FinishTool(tool, 60);
    EXPECT_EQ(done.status, 1);
    const std::regex summary(
        "Summary:\n  No1 \\[QX421001\\] upgraded\n  No2 \\[QX421002\\] upgraded\n"
        "  Warning: the report report\\.json could not be written: ([a-z][^\n]*)\\.\n"
        "Result: all 2 printer\\(s\\) upgraded\\.\n$");
    std::smatch said;
    // The match points into the searched string, so it is run on `done.result.out`, which outlives
    // `said`, and not on a temporary copy.
    ASSERT_TRUE(std::regex_search(done.result.out, said, summary)) << done.result.out;
    if (!IsTwinRun()) {
        EXPECT_EQ(said[1], "is a directory");
    }
}

}  // namespace
