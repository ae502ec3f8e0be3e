// A rehearsal that behaves like the real job: the kit's simulated printers remember what they
// took, show the versions the kit gives the images it knows, take faults for one run, and the
// tool says, in its output, its report and its window's title, that they are simulated.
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

const char kRehearsalLine[] = "REHEARSAL: simulated printers; no real printer is touched.\n";
const char kForgets[] =
    "REHEARSAL: the kit's folder cannot be written; the simulated printers forget this run.\n";
const char kAlreadyCurrent[] = "The printer already shows every expected version; left as it is.\n";
const char kVerified[] = "Verified: the printer shows every expected version.\n";

// The programs the kit's printers show of the kinds they are not given.
const Block kOldDsp{"QX40DSP", "IMAGE PROCESSOR", "2025/03/10", "01.05"};
const Block kOldUsb{"QX40USB", "USB CONTROLLER", "2025/02/03", "01.07"};
const Block kOldTable{"QX40TBL", "COLOR TABLE", "2025/01/20", "00.03"};

class Rehearsal : public ReportingEndToEnd {
protected:
    // A rehearsal kit laid out as the package lays it out: the tool and the simulated library in
    // a folder of their own, with `ini` as the kit's rehearsal.ini.
    void MakeKit(const std::string& ini) {
        kit_ = dir_ + "/kit";
        std::filesystem::create_directories(kit_);
        const std::filesystem::path tool(ToolPath());
        kitTool_ = kit_ + "/" + tool.filename().string();
        std::filesystem::copy_file(tool, kitTool_);
        std::filesystem::copy_file(tool.parent_path() / LibraryName(), kit_ + "/" + LibraryName());
        WriteFile(kit_ + "/rehearsal.ini", ini);
    }

    // Runs the kit's tool in the test's folder, as a technician runs it on a job, with no
    // scenario named: the simulator finds the kit beside itself.
    std::string RunKit(const std::string& environment = "") {
        std::filesystem::remove(dir_ + "/journal.txt");
        return Run("upgrade.ini", kitTool_, "QX40SIM_SCENARIO= " + environment);
    }

    std::string kit_;
    std::string kitTool_;
};

std::string KitIni(const std::string& more) {
    return "[REHEARSAL]\nKIT=1\n[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[PRINTER1]\nSERIAL=QX4A0117\n"
           "[PRINTER2]\nSERIAL=QX4A0245\n" +
           more;
}

const char kSettings[] =
    "[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n[VERSIONS]\nMAIN=04.01\nSKIP_CURRENT=1\n"
    "[REPORT]\nFILEPATH=report.json\n";

// One printer of the kit taking main.fw, which the kit knows as MAIN 04.01.
std::string Upgraded(int number, const std::string& serial) {
    return PrinterLine(number, serial) + NotNamed(kUsb) + Announce(kMain, "main.fw") +
           Progress({3000}) + Finished(kMain) + Wait(1) + NotNamed(kDsp) + NotNamed(kTable) +
           Readout(Block{"QX40MAIN", "MAIN CONTROLLER", "2025/03/14", "04.01"}, kOldDsp, kOldUsb,
                   kOldTable) +
           kVerified + "\n";
}

// A plain image (no program block of its own) that the kit knows by its SHA-256 shows the
// version the kit gives it; a second run finds the printers as the first left them and, with
// SKIP_CURRENT, sends nothing; without printers.state they start afresh.
TEST_F(Rehearsal, TheKitsPrintersRememberAndKnowItsImages) {
    Settings(kSettings);
    Image("main.fw", PatternBytes(3000, 9));
    MakeKit(KitIni("[IMAGES]\n" + Sha256Sum(dir_ + "/main.fw") + "=MAIN 04.01\n"));
    const std::string header =
        Banner() + kRehearsalLine + FileList("None", "main.fw", "None", "None") + Counts(2);
    const std::string upgrade = header + Upgraded(1, "QX4A0117") + Upgraded(2, "QX4A0245");
    EXPECT_EQ(RunKit(), upgrade);
    json report = Report();
    EXPECT_EQ(report["rehearsal"], true);
    EXPECT_EQ(report["printers"][0]["outcome"], "incomplete");

    EXPECT_EQ(RunKit(), header + PrinterLine(1, "QX4A0117") + kAlreadyCurrent + "\n" +
                            PrinterLine(2, "QX4A0245") + kAlreadyCurrent + "\n");
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt").find("Download"), std::string::npos);
    EXPECT_EQ(Report()["printers"][1]["outcome"], "current");

    ASSERT_TRUE(std::filesystem::remove(kit_ + "/printers.state"));
    EXPECT_EQ(RunKit(), upgrade);
}

// The kit's printers take at most 64 KiB a send, so that the progress line counts up as a real
// printer's does; rehearsal.ini may say otherwise.
TEST_F(Rehearsal, TheKitsPrintersTakeAtMost64KiBASend) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Image("main.fw", PatternBytes(150000, 9));
    const struct {
        const char* what;
        std::string kit;
        std::string progress;
    } cases[] = {
        {"the kit's own", "", Progress({65536, 131072, 150000})},
        {"as rehearsal.ini says", "SEND_MAX=100000\n", Progress({100000, 150000})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ + "/kit");
        MakeKit("[REHEARSAL]\nKIT=1\n[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n" + c.kit);
        const std::string sent = Announce(kMain, "main.fw") + c.progress + Finished(kMain);
        const std::string out = RunKit();
        const size_t first = out.find(sent);
        ASSERT_NE(first, std::string::npos) << out;
        EXPECT_NE(out.find(sent, first + sent.size()), std::string::npos) << out;  // both printers
    }
}

// A kit whose folder cannot take printers.state says so in one line and rehearses without it.
TEST_F(Rehearsal, AKitThatCannotBeWrittenSaysSoAndForgets) {
    Settings(kSettings);
    Image("main.fw", PatternBytes(3000, 9));
    MakeKit(KitIni(""));
    // A folder where the state's temporary file would go: no write can replace it.
    std::filesystem::create_directories(kit_ + "/printers.state.tmp");
    const std::string out = RunKit();
    EXPECT_EQ(out.substr(0, Banner().size() + strlen(kRehearsalLine) + strlen(kForgets)),
              Banner() + kRehearsalLine + kForgets);
    EXPECT_NE(RunKit().find(Announce(kMain, "main.fw")), std::string::npos);  // sent again
}

// A file of faults laid over the kit for one run: a printer stuck in its rewrite, which the
// settings' WAIT_LIMIT ends; the next run has the kit as it was.
TEST_F(Rehearsal, FaultsAreLaidOverTheKitForOneRun) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\nWAIT_LIMIT=1\n");
    Image("main.fw", PatternBytes(3000, 9));
    MakeKit(KitIni("[FLEET]\nSTATUS_DELAY_MS=5\n"));
    WriteFile(dir_ + "/stuck.ini", "[PRINTER1]\nSTATUS=3105\n");
    const std::string stuck = RunKit("QX40SIM_FAULTS='" + dir_ + "/stuck.ini'");
    const std::string limit =
        "Error: The printer did not finish rewriting within 1 s; its last status was 3105 (Flash "
        "writing error1).\n";
    ASSERT_GE(stuck.size(), limit.size());
    EXPECT_EQ(stuck.substr(stuck.size() - limit.size()), limit);
    const std::string next = RunKit();
    EXPECT_EQ(next.find("Error"), std::string::npos) << next;
    EXPECT_NE(next.find(PrinterLine(2, "QX4A0245")), std::string::npos);
}

// The fault recipe of README.txt's name, as the technician copies it out of README.txt into a
// file of faults: its indented lines after the name.
std::string RecipeOfReadme(const std::string& name) {
    const std::string readme = ReadFile(std::string(QX40_PACKAGING_DIR) + "/README.txt");
    size_t at = readme.find("  * " + name + "\n");
    if (at == std::string::npos) return "";
    at += name.size() + 5;
    std::string recipe;
    for (size_t end; (end = readme.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = readme.substr(at, end - at);
        if (line.compare(0, 6, "      ") != 0) break;
        recipe += line.substr(6) + "\n";
    }
    return recipe;
}

// README.txt's recipe for a printer that goes away after its USB image does that with the kit's
// own sample.ini, rehearsal.ini and sample images, from printers that start afresh: the first
// printer takes its USB image, then is not found.
TEST_F(Rehearsal, TheReadmesRecipeOfAPrinterThatGoesAwayDoesWhatItSays) {
    const std::string packaging = QX40_PACKAGING_DIR;
    MakeKit(ReadFile(packaging + "/rehearsal.ini"));
    WriteFile(kit_ + "/sample.ini", ReadFile(packaging + "/sample.ini"));
    WriteBytes(kit_ + "/sample_usb.fw",
               ImageWithTrailer(8192, 1, "SMPLUSB", "SAMPLE USB", "2026/01/01", 0x02, 0x10));
    WriteBytes(kit_ + "/sample_main.fw",
               ImageWithTrailer(32768, 2, "SMPLMAIN", "SAMPLE MAIN", "2026/01/01", 0x03, 0x02));
    WriteBytes(kit_ + "/sample_dsp.fw",
               ImageWithTrailer(16384, 3, "SMPLDSP", "SAMPLE DSP", "2026/01/01", 0x01, 0x0a));
    WriteBytes(kit_ + "/sample_table.fw",
               ImageWithTrailer(4096, 4, "SMPLTBL", "SAMPLE TABLE", "2026/01/01", 0x00, 0x07));
    const std::string recipe = RecipeOfReadme("A printer that goes away after its USB image:");
    ASSERT_NE(recipe, "");
    WriteFile(dir_ + "/gone.ini", recipe);
    const ToolResult result = RunToolIn(kit_, "sample.ini", kitTool_,
                                        "QX40SIM_SCENARIO= QX40SIM_FAULTS='" + dir_ + "/gone.ini'");
    const std::string& out = result.out;
    const std::string first = PrinterLine(1, "QX4A0117") + Announce(kUsb, "sample_usb.fw");
    const size_t at = out.find(first);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string after = out.substr(at + first.size());
    EXPECT_NE(after.find(Finished(kUsb)), std::string::npos) << out;
    EXPECT_NE(after.find(Announce(kMain, "sample_main.fw")), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Printer with selected number is not found(1008)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  No1 [QX4A0117] failed at MAIN, code 1008: "), std::string::npos) << out;
}

// A mistyped name in the kit's rehearsal.ini or in a file of faults never gives a clean run
// with printers or faults other than those meant: the simulator says which name, once, at the
// first call, every call fails, and the listing fails with the tool's own line. The kit keeps
// its memory as it was.
TEST_F(Rehearsal, AMistypedNameInTheKitsFilesStopsTheRehearsal) {
    Settings(kSettings);
    Image("main.fw", PatternBytes(3000, 9));
    const std::string kitFile = AsToolSeesIt(dir_ + "/kit/rehearsal.ini");
    const std::string faultFile = dir_ + "/faults.ini";  // as the environment names it
    const struct {
        const char* what;
        std::string kit;     // rehearsal.ini's keys after the kit's own
        std::string faults;  // the file of faults, or none
        std::string line;
        bool whole = false;  // `kit` is the whole of rehearsal.ini, its marker included
    } cases[] = {
        {"a key mistyped in the kit", "[LIST]\nCHANGE_AFTR=2\n", "",
         "Error: The rehearsal file " + kitFile +
             " names CHANGE_AFTR in [LIST], which is not a setting; did you mean CHANGE_AFTER?\n"},
        {"a section mistyped in the kit", "[FLET]\nREWRITE_MS=500\n", "",
         "Error: The rehearsal file " + kitFile +
             " names [FLET], which is not a section; did you mean [FLEET]?\n"},
        {"a key mistyped in a file of faults", "", "[PRINTER1]\nSTATSU=3105\n",
         "Error: The rehearsal file " + faultFile +
             " names STATSU in [PRINTER1], which is not a setting; did you mean STATUS?\n"},
        {"a section mistyped in a file of faults", "", "[PRINTR1]\nSTATUS=3105\n",
         "Error: The rehearsal file " + faultFile +
             " names [PRINTR1], which is not a section; did you mean [PRINTER1]?\n"},
        {"a short digest in the kit", "[IMAGES]\n3a7bd3e2=MAIN 04.01\n", "",
         "Error: The rehearsal file " + kitFile +
             " has the digest 3a7bd3e2 in [IMAGES], which is not 64 hex digits.\n"},
        {"an image value that is not a kind and a version",
         "[IMAGES]\n" + std::string(64, 'a') + "=MIAN 03.10\n", "",
         "Error: The rehearsal file " + kitFile +
             " gives MIAN 03.10 in [IMAGES]; a value is a kind and a version, such as MAIN "
             "03.10.\n"},
        {"the kit's marker section mistyped", "[REHERSAL]\nKIT=1\n[FLEET]\nCOUNT=2\n", "",
         "Error: The rehearsal file " + kitFile +
             " names [REHERSAL], which is not a section; did you mean [REHEARSAL]?\n",
         true},
        {"the kit's marker key mistyped", "[REHEARSAL]\nKTI=1\n[FLEET]\nCOUNT=2\n", "",
         "Error: The rehearsal file " + kitFile +
             " names KTI in [REHEARSAL], which is not a setting; did you mean KIT?\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ + "/kit");
        MakeKit(c.whole ? c.kit : KitIni(c.kit));
        WriteFile(faultFile, c.faults);
        const std::string faults = c.faults.empty() ? "" : "QX40SIM_FAULTS='" + faultFile + "'";
        EXPECT_EQ(RunKit(faults), Banner() + kRehearsalLine +
                                      FileList("None", "main.fw", "None", "None") + c.line +
                                      ErrorLine("Cannot access the specified profile", 1005));
        const json report = Report();
        EXPECT_EQ(report["outcome"], "failed");
        EXPECT_EQ(report["error"],
                  json({{"code", 1005}, {"text", "Cannot access the specified profile"}}));
        EXPECT_FALSE(std::filesystem::exists(kit_ + "/printers.state"));
    }
}

// The kit's window title says that the printers are simulated while the tool runs, and the
// window has its own back after a Ctrl-C: a real upgrade started in it later must not run
// under it. So does the build's own simulator, whose built-in fleet is slowed by a file of
// faults. Only a Windows console has a title of the tool's; Wine shows it in the terminal.
TEST_F(Rehearsal, TheTitleSaysRehearsalAndIsPutBackAfterAnInterrupt) {
    if (!IsTwinRun()) GTEST_SKIP() << "a console title is Windows' own";
    if (!TerminalAvailable()) GTEST_SKIP() << "no tmux";
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    const char kSlowFleet[] = "[FLEET]\nCOUNT=100\nCALL_DELAY_MS=100\n";
    MakeKit(std::string("[REHEARSAL]\nKIT=1\n") + kSlowFleet);
    WriteFile(dir_ + "/slow.ini", kSlowFleet);
    const struct {
        const char* what;
        std::string tool;
        std::string environment;
    } cases[] = {
        {"the kit", kitTool_, "QX40SIM_SCENARIO="},
        {"the build's simulator", ToolPath(),
         "QX40SIM_SCENARIO= QX40SIM_FAULTS='" + dir_ + "/slow.ini'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Terminal terminal = StartInTerminal(dir_, "upgrade.ini", c.tool, c.environment);
        ASSERT_TRUE(terminal.started);
        const std::string title = "REHEARSAL - SIMULATED printers, no real printer is touched";
        EXPECT_TRUE(AwaitScreen(terminal, "No2.", 60)) << TerminalScreen(terminal);
        EXPECT_EQ(TerminalTitle(terminal), title);
        TypeKeys(terminal, "C-c");
        // In a window of its own the interrupted tool waits for Enter, its title already put
        // back: the window may stay open long after the run.
        EXPECT_TRUE(AwaitScreen(terminal, Stopped() + "Press Enter to close this window.\n", 60))
            << TerminalScreen(terminal);
        EXPECT_NE(TerminalTitle(terminal), title);
        TypeKeys(terminal, "Enter");
        // The interrupt's own exit status is tested where a signal is sent to the tool alone;
        // here the terminal's Ctrl-C reaches Wine by two ways at once.
        EXPECT_NE(AwaitExit(terminal, 60), -1) << TerminalScreen(terminal);
        EXPECT_NE(TerminalTitle(terminal), title);
        CloseTerminal(terminal);
    }
}

// Simulated printers are always said to be so, wherever the simulator lies: the build's own copy
// and a kit's copy without its marked rehearsal.ini run the built-in fleet, and the console, the
// report and the summary say that it is a rehearsal; only the kit remembers.
TEST_F(Rehearsal, AnySimulatedPrintersAreSaidToBeSo) {
    Settings("[TIME]\nDISP_WAIT_TIME=0\n[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
    MakeKit("[FLEET]\nCOUNT=1\n");  // not marked as the kit: not read
    const std::filesystem::path build = std::filesystem::path(ToolPath()).parent_path();
    const struct {
        const char* what;
        std::string tool;
        std::string folder;
    } cases[] = {{"the build's simulator", ToolPath(), build.string()},
                 {"a copy without its kit", kitTool_, kit_}};
    std::string printers;
    for (int n = 1; n <= 2; ++n) {
        printers += PrinterLine(n, "QX42100" + std::to_string(n)) + NotNamed(kUsb) +
                    NotNamed(kMain) + NotNamed(kDsp) + NotNamed(kTable) + "\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run("upgrade.ini", c.tool, "QX40SIM_SCENARIO="),
                  Banner() + kRehearsalLine + FileList("None", "None", "None", "None") + Counts(2) +
                      printers +
                      "Summary (rehearsal: simulated printers):\n  No1 [QX421001] incomplete\n"
                      "  No2 [QX421002] incomplete\nResult: FAILED: the settings name no image.\n");
        const json report = Report();
        EXPECT_EQ(report["rehearsal"], true);
        EXPECT_EQ(report["library"], AsToolSeesIt(c.folder + "/" + LibraryName()));
        EXPECT_FALSE(std::filesystem::exists(c.folder + "/printers.state"));
    }

    // A start-up that stops once the library is loaded says so too.
    Settings("[MAIN]\nFILEPATH=missing.fw\n[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
    const std::string out = Run("upgrade.ini", ToolPath(), "QX40SIM_SCENARIO=");
    const std::string tail =
        "MAIN program file size error.\n" +
        Unreadable(kMain, AsToolSeesIt(dir_ + "/missing.fw"), "not found") +
        "Summary (rehearsal: simulated printers):\nResult: FAILED: no printer was reached.\n";
    EXPECT_EQ(out.substr(0, Banner().size() + strlen(kRehearsalLine)), Banner() + kRehearsalLine);
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    const json report = Report();
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["rehearsal"], true);
}

}  // namespace
