// The right printer every time: each step reaches the printer the console announced whatever
// its place in the list, only the printers the settings name are touched, an inventory never
// starts a download, and the options that only print.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

const char kSerial3Hex[] = "5158343231303033";  // QX421003

// The serials the journal's selections by serial asked for, in order.
std::vector<std::string> SelectedSerials(const std::string& dir) {
    const std::regex select("PrnSelectBySerial serial=([0-9a-f]{16})");
    std::vector<std::string> serials;
    for (const std::string& line : JournalLines(dir)) {
        std::smatch m;
        if (std::regex_search(line, m, select)) serials.push_back(m[1]);
    }
    return serials;
}

class PrinterChoice : public EndToEnd {
protected:
    void ExpectBothUpgradedWhole(const FourImages& images) {
        for (const char* serial : {kSerial1Hex, kSerial2Hex}) {
            EXPECT_EQ(Received(serial, "USB"), UsbAsSent(images.usb)) << serial;
            EXPECT_EQ(Received(serial, "MAIN"), Bytes(images.main)) << serial;
            EXPECT_EQ(Received(serial, "DSP"), Bytes(images.dsp)) << serial;
            EXPECT_EQ(Received(serial, "TABLE"), Bytes(images.table)) << serial;
        }
    }
};

// A printer that restarts after an image can come back at another place in the list: at the
// next transfer, at its wait or at its readout. Nothing on the console changes, and every image
// and every query still goes to the printer the console names.
TEST_F(PrinterChoice, AListThatReordersChangesNeitherThePrinterNorTheConsole) {
    struct Case {
        const char* what;
        int changeAfter;  // the list call after which the list comes back as B, A
    };
    for (const Case& c : {Case{"after the first printer's USB image", 2},
                          Case{"before the first printer's MAIN wait", 3},
                          Case{"before the first printer's readout", 8}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/journal.txt");
        std::filesystem::remove_all(dir_ + "/received");
        Settings(kAllFour);
        Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[LIST]\nCHANGE_AFTER=" +
                 std::to_string(c.changeAfter) + "\nORDER=2,1\n");
        const FourImages images = MakeFourImages();
        EXPECT_EQ(Run(), Header() + Counts(2) + FullPrinter(1, "QX421001", 2) +
                             FullPrinter(2, "QX421002", 2));
        EXPECT_NE(ReadFile(dir_ + "/journal.txt").find("# printers reordered"), std::string::npos);
        EXPECT_EQ(Calls(), kEnumerate + " " + FullPrinterCalls(3) + " " + FullPrinterCalls(3));
        // Eight groups a printer: four transfers, three waits and the readout.
        std::vector<std::string> expected(8, kSerial1Hex);
        expected.insert(expected.end(), 8, kSerial2Hex);
        EXPECT_EQ(SelectedSerials(dir_), expected);
        ExpectBothUpgradedWhole(images);
    }
}

TEST_F(PrinterChoice, APrinterGoneAfterItsUsbImageIsNotFoundAndNoOtherGetsItsImages) {
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[LIST]\nCHANGE_AFTER=2\nREMOVE=1\n");
    MakeFourImages();
    EXPECT_EQ(Run(), Header() + Counts(2) + PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") +
                         Progress({4096, 8192, 10000}) + Finished(kUsb) + CountdownZero() +
                         Announce(kMain, "main.fw") +
                         ErrorLine("Printer with selected number is not found", 1008));
    EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + Download(3) +
                           " PrnOpen PrnGetPrinterList PrnEndDownload PrnClose");
    EXPECT_EQ(SelectedSerials(dir_), std::vector<std::string>{kSerial1Hex});
    for (const char* kind : {"USB", "MAIN", "DSP", "TABLE"}) {
        EXPECT_EQ(Received(kSerial2Hex, kind), "") << kind;
    }
}

// A printer named twice, or once by its serial and once in hex (either case), counts once.
TEST_F(PrinterChoice, OnlyTheNamedPrintersAreTouched) {
    Settings(std::string(kAllFour) +
             "[PRINTERS]\nSERIALS= QX421001 , hex:5158343231303033,QX4NOPE1,QX4NOPE1, "
             "HEX:5158343231303031\n");
    Scenario("[FLEET]\nCOUNT=3\nBUSY_COUNT=2\n");
    MakeFourImages();
    EXPECT_EQ(Run(), Header() + CountsWith(3, NotConnected("QX4NOPE1")) +
                         FullPrinter(1, "QX421001", 2) + LeftAlone(2, "QX421002") +
                         FullPrinter(3, "QX421003", 2));
    // The printer not named has no call at all: not even its selection by number.
    EXPECT_EQ(Calls(), kEnumerate + " " + FullPrinterCalls(3) + " " + FullPrinterCalls(3));
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt").find("number=1 "), std::string::npos);
    std::vector<std::string> expected(8, kSerial1Hex);
    expected.insert(expected.end(), 8, kSerial3Hex);
    EXPECT_EQ(SelectedSerials(dir_), expected);
}

TEST_F(PrinterChoice, AListWithoutItemsTouchesEveryPrinter) {
    for (const char* list : {"", "None", "   "}) {
        SCOPED_TRACE(list);
        Settings(std::string("[TIME]\nDISP_WAIT_TIME=0\n[PRINTERS]\nSERIALS=") + list + "\n");
        Scenario("[FLEET]\nCOUNT=2\n");
        const std::string none =
            NotNamed(kUsb) + NotNamed(kMain) + NotNamed(kDsp) + NotNamed(kTable) + "\n";
        EXPECT_EQ(Run(), Banner() + FileList("None", "None", "None", "None") + Counts(2) +
                             PrinterLine(1, "QX421001") + none + PrinterLine(2, "QX421002") + none);
    }
}

TEST_F(PrinterChoice, AnItemThatIsNoSerialIsRefusedBeforeAnyPrinter) {
    struct Case {
        const char* list;
        const char* item;
    };
    for (const Case& c : {Case{"QX4210019", "QX4210019"},
                          Case{"QX421001, hex:51583432313030", "hex:51583432313030"},
                          Case{"hex:5158343231303g31", "hex:5158343231303g31"},
                          Case{"QX421001,,QX421002", ""}, Case{"QX421001,", ""}}) {
        SCOPED_TRACE(c.list);
        Settings(std::string(kAllFour) + "[PRINTERS]\nSERIALS=" + c.list + "\n");
        Scenario("[FLEET]\nCOUNT=2\n");
        MakeFourImages();
        std::filesystem::remove(dir_ + "/journal.txt");
        EXPECT_EQ(Run(), "Error: The printer serial " + std::string(c.item) +
                             " in [PRINTERS] is not a serial.\n");
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
    }
}

const Block kSimMain{"INVMAIN", "MAIN CONTROLLER", "2025/03/14", "02.12"};
const Block kSimDsp{"INVDSP", "IMAGE PROCESSOR", "2025/03/10", "01.05"};
const Block kSimUsb{"INVUSB", "USB CONTROLLER", "2025/02/03", "01.07"};
const Block kSimTable{"INVTABLE", "COLOR TABLE", "2025/01/20", "00.03"};

// Printers whose programs show the blocks above; `first` adds to the first printer's keys.
std::string InventoryScenario(int count, const std::string& first = "") {
    std::string text = "[FLEET]\nCOUNT=" + std::to_string(count) + "\n";
    for (int n = 1; n <= count; ++n) {
        text += "[PRINTER" + std::to_string(n) +
                "]\nMAIN_NAME=INVMAIN\nMAIN_VERSION=02.12\nDSP_NAME=INVDSP\nDSP_VERSION=01.05\n"
                "USB_NAME=INVUSB\nUSB_VERSION=01.07\nTABLE_NAME=INVTABLE\nTABLE_VERSION=00.03\n" +
                (n == 1 ? first : "");
    }
    return text;
}

const std::string kInventoryBlocks = ProgramBlocks(kSimMain, kSimDsp, kSimUsb, kSimTable);

TEST_F(PrinterChoice, AnInventoryReadsEveryPrinterAndNeverDownloads) {
    Scenario(InventoryScenario(2));
    EXPECT_EQ(Run("--list"), InventoryBanner() + "\nDetected 2 printer(s)\n" +
                                 PrinterLine(1, "QX421001") + kInventoryBlocks +
                                 PrinterLine(2, "QX421002") + kInventoryBlocks);
    const std::string readout = kFind + " PrnGetInfo PrnClose";
    EXPECT_EQ(Calls(), kEnumerate + " " + readout + " " + readout);
}

TEST_F(PrinterChoice, AnInventoryWithSettingsTakesItsPrintersButNoImage) {
    // The image sections are not read, nor judged: a missing image and a mistyped key there
    // stop nothing. A key given twice is warned of after the banner.
    Settings(
        "[MAIN]\nFILEPATH=missing.fw\nRESTE=1\n[PRINTERS]\nSERIALS=QX421002\nSERIALS=QX421001\n");
    Scenario(InventoryScenario(2));
    EXPECT_EQ(Run("--list upgrade.ini"),
              InventoryBanner() +
                  "Warning: SERIALS in [PRINTERS] is given twice; the first is used.\n" +
                  "\nDetected 2 printer(s)\n" + LeftAlone(1, "QX421001") +
                  PrinterLine(2, "QX421002") + kInventoryBlocks);
    EXPECT_EQ(Calls(), kEnumerate + " " + kFind + " PrnGetInfo PrnClose");
    EXPECT_EQ(SelectedSerials(dir_), std::vector<std::string>{kSerial2Hex});
}

TEST_F(PrinterChoice, AFailedInventoryReadoutIsSaidAndTheNextPrinterRead) {
    Scenario(InventoryScenario(2, "INFO_FAIL=1\n"));
    EXPECT_EQ(Run("--list"), InventoryBanner() + "\nDetected 2 printer(s)\n" +
                                 PrinterLine(1, "QX421001") +
                                 "PINFTAG_ENGID information acquisition failure.\n" +
                                 PrinterLine(2, "QX421002") + kInventoryBlocks);
}

// Only what they print: no console cleared, no banner, no library.
TEST_F(PrinterChoice, OptionsThatOnlyPrint) {
    Scenario("[FLEET]\nCOUNT=2\n");
    for (const char* help : {"--help", "-h", "'/?'", "--exit-status --help"}) {
        const ToolResult result = RunToolIn(dir_, help);
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_EQ(result.out.compare(0, 7, "Usage:\n"), 0) << result.out;
        EXPECT_NE(result.out.find("--list [SETTINGS-FILE]"), std::string::npos) << help;
        EXPECT_NE(result.out.find("--history [SERIAL...]"), std::string::npos) << help;
        EXPECT_NE(result.out.find("HISTORY="), std::string::npos) << help;
        EXPECT_NE(result.out.find("README"), std::string::npos) << help;
    }
    // The usage fits a console of 24 lines of 80 columns, and names every option and key.
    const std::string usage = RunToolIn(dir_, "--help").out;
    std::istringstream text(usage);
    int lines = 0;
    for (std::string line; std::getline(text, line); ++lines) {
        EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_LE(lines, 24) << usage;
    for (const char* name : {"--exit-status",
                             "--list",
                             "--sha256",
                             "--help",
                             "-h",
                             "/?",
                             "--version",
                             "[USB]",
                             "[MAIN]",
                             "[DSP]",
                             "[TABLE]",
                             "FILEPATH=",
                             "RESET=",
                             "SHA256=",
                             "[TIME]",
                             "USB_WAIT_TIME=",
                             "DISP_WAIT_TIME=",
                             "WAIT_LIMIT=",
                             "[REPORT]",
                             "SUMMARY=",
                             "EXIT_STATUS=",
                             "[PRINTERS]",
                             "SERIALS=",
                             "PARALLEL=",
                             "[VERSIONS]",
                             "USB=",
                             "MAIN=",
                             "DSP=",
                             "TABLE=",
                             "SKIP_CURRENT="}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
    const ToolResult version = RunToolIn(dir_, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("qx40fwup ") + QX40_VERSION + "\n");
    const ToolResult unknown = RunToolIn(dir_, "--lsit upgrade.ini");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "Error: Unknown option --lsit. Run qx40fwup --help for the usage.\n");
    const ToolResult noSettings = RunToolIn(dir_, "--exit-status");
    EXPECT_EQ(noSettings.status, 2);
    EXPECT_EQ(noSettings.out,
              "Error: No settings file is named. Run qx40fwup --help for the usage.\n");
    // No file to hash is a usage error of the same form, whether or not a status is asked for.
    const std::regex usageError(
        "Error: [^\n]*--sha256[^\n]* Run qx40fwup --help for the usage\\.\n");
    for (const char* digests : {"--sha256", "--exit-status --sha256"}) {
        const ToolResult none = RunToolIn(dir_, digests);
        EXPECT_EQ(none.status, 2) << digests;
        EXPECT_TRUE(std::regex_match(none.out, usageError)) << none.out;
    }
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
}

// Each file's digest as sha256sum gives it, then the lines for the settings; an empty file is
// warned of after its digest line, and only a file that cannot be read fails the call.
TEST_F(PrinterChoice, DigestsOfFilesForTheSettings) {
    Image("main.fw", PatternBytes(5000, 3));
    Image("empty.fw", {});
    const std::string main = Sha256Sum(dir_ + "/main.fw");
    const std::string empty = Sha256Sum(dir_ + "/empty.fw");
    const ToolResult read = RunToolIn(dir_, "--sha256 main.fw empty.fw");
    EXPECT_EQ(read.status, 0);
    const std::string lines =
        main + "  main.fw\n" + empty + "  empty.fw\nWarning: empty.fw is empty.\n\n";
    EXPECT_EQ(read.out.compare(0, lines.size(), lines), 0) << read.out;
    for (const std::string& note :
         {"\n; main.fw\nSHA256=" + main + "\n", "\n; empty.fw\nSHA256=" + empty + "\n"}) {
        EXPECT_NE(read.out.find(note), std::string::npos) << read.out;
    }
    const ToolResult missing = RunToolIn(dir_, "--sha256 empty.fw absent.fw");
    EXPECT_EQ(missing.status, 1);
    const std::string said = empty +
                             "  empty.fw\nWarning: empty.fw is empty.\nError: The file absent.fw "
                             "cannot be read: not found.\n\n";
    EXPECT_EQ(missing.out.compare(0, said.size(), said), 0) << missing.out;
    EXPECT_EQ(missing.out.find("; absent.fw"), std::string::npos) << missing.out;

    // Nothing hashed, nothing for the settings: the error lines alone.
    std::filesystem::create_directories(dir_ + "/rehearsal");
    for (const char* args : {"--sha256 rehearsal", "--exit-status --sha256 rehearsal"}) {
        SCOPED_TRACE(args);
        const ToolResult folder = RunToolIn(dir_, args);
        EXPECT_EQ(folder.out, "Error: The file rehearsal cannot be read: a folder.\n");
        EXPECT_EQ(folder.status, 1);
    }
}

// cmd.exe hands a program its wildcards as typed: on Windows the tool replaces each by the files
// of its folder that it matches, in name order, folders left out; one that matches nothing stays
// as it is. Elsewhere the shell expands them, and a wildcard that reaches the tool names no file.
TEST_F(PrinterChoice, DigestsOfTheFilesAWildcardMatches) {
    Image("B.fw", PatternBytes(300, 1));
    Image("a.fw", PatternBytes(200, 2));
    Image("a.bin", PatternBytes(100, 3));
    std::filesystem::create_directories(dir_ + "/folder.fw");
    std::filesystem::create_directories(dir_ + "/sub");
    WriteBytes(dir_ + "/sub/c.fw", PatternBytes(100, 4));
    const ToolResult result = RunToolIn(dir_, "--sha256 '*.fw' 'sub/?.fw' '*.none'");
    EXPECT_EQ(result.status, 1);
    const std::string none = "Error: The file *.none cannot be read: not found.\n";
    if (IsTwinRun()) {
        const std::string said = Sha256Sum(dir_ + "/a.fw") + "  a.fw\n" +
                                 Sha256Sum(dir_ + "/B.fw") + "  B.fw\n" +
                                 Sha256Sum(dir_ + "/sub/c.fw") + "  sub/c.fw\n" + none + "\n";
        EXPECT_EQ(result.out.compare(0, said.size(), said), 0) << result.out;
    } else {
        // Nothing hashed: no lines for the settings follow.
        EXPECT_EQ(result.out,
                  "Error: The file *.fw cannot be read: not found.\n"
                  "Error: The file sub/?.fw cannot be read: not found.\n" +
                      none);
    }
}

}  // namespace
