// The right firmware, proven: expected versions checked after the upgrade and in an inventory,
// printers already current left alone, and images checked against their SHA-256 before any
// printer is touched and again as they are sent.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/e2e_fixture.h"
#include "e2e/report_reading.h"
#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

// What the four images of the fixture carry, MAIN's in capitals: letter case does not count.
const char kExpected[] = "[VERSIONS]\nUSB=02.01\nMAIN=03.0A\nDSP=01.10\nTABLE=ff.ff\n";
const char kVerified[] = "Verified: the printer shows every expected version.\n";
const char kAlreadyCurrent[] = "The printer already shows every expected version; left as it is.\n";

// The scenario keys of a printer that shows the fixture's images' programs already, or all but
// the USB program's version.
std::string Current(int printer, const std::string& usbVersion = "02.01") {
    return "[PRINTER" + std::to_string(printer) +
           "]\nUSB_NAME=E2EUSB\nUSB_DATE=2026/12/01\nUSB_VERSION=" + usbVersion +
           "\n"
           "MAIN_NAME=E2EMAIN1\nMAIN_DATE=2026/12/02\nMAIN_VERSION=03.0a\n"
           "DSP_NAME=E2EDSP\nDSP_DATE=2026/12/03\nDSP_VERSION=01.10\n"
           "TABLE_NAME=E2ETABLE\nTABLE_DATE=2026/12/04\nTABLE_VERSION=ff.ff\n";
}

class FirmwareCheck : public ReportingEndToEnd {
protected:
    // The fixture's full printer with the check's line after its readout.
    static std::string Checked(int number, const std::string& serial, const std::string& check) {
        return FullPrinter(number, serial, 2,
                           Readout(kMainBlock, kDspBlock, kUsbBlock, kTableBlock) + check);
    }
};

const char kReport[] = "[REPORT]\nFILEPATH=report.json\n";

TEST_F(FirmwareCheck, PrintersUpgradedAndVerified) {
    Settings(std::string(kAllFour) + kExpected + kReport);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n");
    MakeFourImages();
    EXPECT_EQ(Run(), Header() + Counts(2) + Checked(1, "QX421001", kVerified) +
                         Checked(2, "QX421002", kVerified));
    const json report = Report();
    EXPECT_EQ(report["expected"],
              json({{"USB", "02.01"}, {"MAIN", "03.0a"}, {"DSP", "01.10"}, {"TABLE", "ff.ff"}}));
    EXPECT_EQ(report["printers"][0]["outcome"], "upgraded");
    EXPECT_EQ(report["printers"][1]["outcome"], "upgraded");
}

// The first printer takes an image but keeps its old program of that kind: every kind is
// checked, the last one too, whether all four are expected or that one alone.
TEST_F(FirmwareCheck, APrinterThatKeepsAnOldVersionIsAMismatchAndTheNextStillUpgraded) {
    struct Case {
        const char* what;
        std::string expected;    // the [VERSIONS] section
        std::string printer1;    // its scenario keys
        Block usb, main, table;  // what the first printer shows of them afterwards
        std::string mismatch;
    };
    const Case cases[] = {
        {"USB kept, all four expected", kExpected, "KEEPS_VERSION=USB\n",
         Block{"QX40USB", "USB CONTROLLER", "2025/02/03", "01.07"}, kMainBlock, kTableBlock,
         "The printer shows USB version 01.07, expected 02.01."},
        {"MAIN kept, all four expected", kExpected, "MAIN_VERSION=02.12\nKEEPS_VERSION=MAIN\n",
         kUsbBlock, Block{"QX40MAIN", "MAIN CONTROLLER", "2025/03/14", "02.12"}, kTableBlock,
         "The printer shows MAIN version 02.12, expected 03.0A."},
        {"TABLE kept, all four expected", kExpected, "KEEPS_VERSION=TABLE\n", kUsbBlock, kMainBlock,
         Block{"QX40TBL", "COLOR TABLE", "2025/01/20", "00.03"},
         "The printer shows TABLE version 00.03, expected ff.ff."},
        {"TABLE kept, TABLE alone expected", "[VERSIONS]\nTABLE=FF.FF\n", "KEEPS_VERSION=TABLE\n",
         kUsbBlock, kMainBlock, Block{"QX40TBL", "COLOR TABLE", "2025/01/20", "00.03"},
         "The printer shows TABLE version 00.03, expected FF.FF."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/journal.txt");
        Settings(std::string(kAllFour) + c.expected + kReport);
        Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[PRINTER1]\n" + c.printer1);
        MakeFourImages();
        EXPECT_EQ(Run(), Header() + Counts(2) +
                             FullPrinter(1, "QX421001", 2,
                                         Readout(c.main, kDspBlock, c.usb, c.table) +
                                             "Error: " + c.mismatch + "\n") +
                             Checked(2, "QX421002", kVerified));
        EXPECT_EQ(Calls(),
                  kEnumerate + " " + FullPrinterCalls(3, true) + " " + FullPrinterCalls(3, true));
        const json report = Report();
        EXPECT_EQ(report["printers"][0]["outcome"], "mismatch");
        EXPECT_EQ(report["printers"][0]["error"], json({{"step", "check"}, {"text", c.mismatch}}));
        EXPECT_EQ(report["printers"][1]["outcome"], "upgraded");
    }
}

TEST_F(FirmwareCheck, AFailedReadoutLeavesThePrinterUnverified) {
    Settings(std::string(kAllFour) + kExpected + kReport);
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n[PRINTER1]\nINFO_FAIL=1\n");
    MakeFourImages();
    // The readout before the images fails too: said, and the printer is upgraded as without
    // expected versions.
    const std::string failure = "PINFTAG_ENGID information acquisition failure.\n";
    const std::string line = PrinterLine(1, "QX421001");
    EXPECT_EQ(Run(), Header() + Counts(1) + line + failure +
                         FullPrinter(1, "QX421001", 2, failure).substr(line.size()));
    EXPECT_EQ(Report()["printers"][0]["outcome"], "unverified");
}

// The second printer differs in its USB version alone: it takes every image.
TEST_F(FirmwareCheck, PrintersAlreadyCurrentAreLeftAloneAndASecondRunSendsNothing) {
    Settings(std::string(kAllFour) + kExpected + "SKIP_CURRENT=1\n" + kReport);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n" + Current(1) + Current(2, "01.07"));
    MakeFourImages();
    const std::string readInfo = kFind + " PrnGetInfo PrnClose";
    EXPECT_EQ(Run(), Header() + Counts(2) + PrinterLine(1, "QX421001") + kAlreadyCurrent + "\n" +
                         Checked(2, "QX421002", kVerified));
    EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + readInfo + " " + kSelect + " " +
                           readInfo + FullPrinterCalls(3).substr(kSelect.size()));
    json report = Report();
    EXPECT_EQ(report["printers"][0]["outcome"], "current");
    EXPECT_EQ(report["printers"][0]["firmware"]["MAIN"]["version"], "03.0a");
    EXPECT_EQ(report["printers"][1]["outcome"], "upgraded");

    // The second run finds both printers as the first left them.
    std::filesystem::remove(dir_ + "/journal.txt");
    Scenario("[FLEET]\nCOUNT=2\n" + Current(1) + Current(2));
    EXPECT_EQ(Run(), Header() + Counts(2) + PrinterLine(1, "QX421001") + kAlreadyCurrent + "\n" +
                         PrinterLine(2, "QX421002") + kAlreadyCurrent + "\n");
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt").find("Download"), std::string::npos);
    report = Report();
    EXPECT_EQ(report["printers"][1]["outcome"], "current");
}

TEST_F(FirmwareCheck, AnInventoryChecksTheExpectedVersions) {
    Settings(std::string(kExpected) + kReport);
    Scenario("[FLEET]\nCOUNT=2\n" + Current(1));
    const std::string out = Run("--list upgrade.ini");
    EXPECT_NE(out.find(ProgramBlocks(kMainBlock, kDspBlock, kUsbBlock, kTableBlock) + kVerified +
                       PrinterLine(2, "QX421002")),
              std::string::npos)
        << out;
    const std::string tail =
        "The printer shows USB version 01.07; the settings expect 02.01.\n"
        "The printer shows MAIN version 02.12; the settings expect 03.0A.\n"
        "The printer shows DSP version 01.05; the settings expect 01.10.\n"
        "The printer shows TABLE version 00.03; the settings expect ff.ff.\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    const json report = Report();
    EXPECT_EQ(report["mode"], "inventory");
    EXPECT_EQ(report["printers"][0]["outcome"], "current");
    EXPECT_EQ(report["printers"][1]["outcome"], "mismatch");
    EXPECT_EQ(report["printers"][1]["error"],
              json({{"step", "check"},
                    {"text", "The printer shows USB version 01.07; the settings expect 02.01."}}));
}

TEST_F(FirmwareCheck, ImagesAreCheckedAgainstTheirSha256) {
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n");
    MakeFourImages();
    const std::string table = Sha256Sum(dir_ + "/table.fw");
    ASSERT_EQ(table.size(), 64u);
    const std::string withTable = "[TABLE]\nFILEPATH=table.fw\n";
    const std::string base = std::string(kAllFour).replace(
        std::string(kAllFour).find(withTable), withTable.size(), withTable + "SHA256=%\n");
    const auto with = [&](const std::string& digest) {
        std::string text = base;
        return text.replace(text.find('%'), 1, digest) + kReport;
    };

    // A wrong digest, in an early byte or in the last: refused before any library call.
    for (const size_t digit : {10u, 63u}) {
        SCOPED_TRACE(digit);
        std::string wrong = table;
        wrong[digit] = wrong[digit] == '0' ? '1' : '0';
        Settings(with(wrong));
        EXPECT_EQ(Run(), Banner() +
                             "Error: The TABLE image does not match its SHA-256 in the "
                             "settings.\n  expected " +
                             wrong + "\n  actual   " + table + "\n");
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
        EXPECT_EQ(Report()["error"],
                  json({{"text", "The TABLE image does not match its SHA-256 in the settings."}}));
    }

    // The right one, in capitals: the same transcript as without the key.
    std::string upper = table;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    Settings(with(upper));
    EXPECT_EQ(Run(),
              Header() + Counts(2) + FullPrinter(1, "QX421001", 2) + FullPrinter(2, "QX421002", 2));
    const json report = Report();
    EXPECT_EQ(report["images"][3]["sha256"], table);
    EXPECT_FALSE(report["images"][0].contains("sha256"));
}

// An image file is changed in place, its size kept, after start-up has checked it: its transfer
// refuses it before the library is opened, and no byte of it reaches the printer. The USB file
// changes at the printer's selection, the MAIN file while the USB image is being sent.
TEST_F(FirmwareCheck, AnImageChangedInPlaceBeforeItsTransferIsNotSent) {
    struct Case {
        const char* what;
        const char* section;
        const char* file;
        const char* changedAt;  // the call during which it changes
        std::string out;        // after the first printer's serial line
        std::string calls;
    };
    const std::string usbSent =
        Announce(kUsb, "usb.fw") + Progress({4096, 8192, 10000}) + Finished(kUsb) + CountdownZero();
    const Case cases[] = {
        {"USB", "[USB]\nFILEPATH=usb.fw\n", "usb.fw", "PrnSelectByNumber",
         Announce(kUsb, "usb.fw") +
             "Error: The USB image does not match its SHA-256 in the settings.\n",
         kEnumerate + " " + kSelect},
        {"MAIN", "[MAIN]\nFILEPATH=main.fw\n", "main.fw", "PrnStartDownload",
         usbSent + Announce(kMain, "main.fw") +
             "Error: The MAIN image does not match its SHA-256 in the settings.\n",
         kEnumerate + " " + kSelect + " " + Download(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/journal.txt");
        Scenario(std::string("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[FAULT1]\nOP=") + c.changedAt +
                 "\nACTION=ALTER\nFILE=" + dir_ + "/" + c.file + "\n");
        MakeFourImages();
        const std::string digest = Sha256Sum(dir_ + "/" + c.file);
        const std::string section = c.section;
        std::string settings = kAllFour;
        Settings(settings.replace(settings.find(section), section.size(),
                                  section + "SHA256=" + digest + "\n"));
        // After the error line, the digest the settings give and that of the changed file.
        const std::string out = Run();
        EXPECT_EQ(out, Header() + Counts(2) + PrinterLine(1, "QX421001") + c.out + "  expected " +
                           digest + "\n  actual   " + Sha256Sum(dir_ + "/" + c.file) + "\n");
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Received(kSerial1Hex, c.what), "");
    }
}

TEST_F(FirmwareCheck, MalformedValuesAreRefusedAtStartUp) {
    struct Case {
        const char* what;
        std::string settings;
        std::string line;
    };
    const std::string digest63(63, 'a');
    const Case cases[] = {
        {"a version without its leading zero", "[VERSIONS]\nMAIN=3.02\n",
         "Error: The expected MAIN version 3.02 in [VERSIONS] is not of the form 03.02."},
        {"a version with more", "[VERSIONS]\nDSP=01.0a1\n",
         "Error: The expected DSP version 01.0a1 in [VERSIONS] is not of the form 03.02."},
        {"a version that is not hex", "[VERSIONS]\nTABLE=0g.01\n",
         "Error: The expected TABLE version 0g.01 in [VERSIONS] is not of the form 03.02."},
        {"a version with another point", "[VERSIONS]\nUSB=02,10\n",
         "Error: The expected USB version 02,10 in [VERSIONS] is not of the form 03.02."},
        {"SKIP_CURRENT with nothing to compare", "[VERSIONS]\nSKIP_CURRENT=1\n",
         "Error: SKIP_CURRENT in [VERSIONS] needs at least one expected version."},
        {"a digest of 63 digits", "[DSP]\nFILEPATH=dsp.fw\nSHA256=" + digest63 + "\n",
         "Error: The SHA-256 of the DSP image in the settings is not 64 hex digits."},
        {"a digest that is not hex", "[USB]\nFILEPATH=usb.fw\nSHA256=" + digest63 + "z\n",
         "Error: The SHA-256 of the USB image in the settings is not 64 hex digits."},
    };
    Scenario("[FLEET]\nCOUNT=1\n");
    MakeFourImages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.settings);
        EXPECT_EQ(Run(), c.line + "\n");
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
    }
}

// A printer that runs a newer version of a kind the upgrade brings is never downgraded unless
// asked: it is left as it is and the run fails; ALLOW_OLDER=1 installs the set anyway; an erased
// block's ff.ff is never newer. Side by side the same.
TEST_F(FirmwareCheck, APrinterThatRunsANewerVersionIsNotDowngraded) {
    const std::string guard =
        "runs MAIN 03.0b, newer than the 03.0a this upgrade brings: left as it is. Set [VERSIONS] "
        "ALLOW_OLDER=1 to install it anyway.\n";
    const struct {
        const char* what;
        std::string printer1;  // its scenario keys
        std::string versions;  // beyond the expected versions
        bool refused;
    } cases[] = {
        {"newer", "MAIN_VERSION=03.0b\n", "", true},
        {"newer, allowed", "MAIN_VERSION=03.0b\n", "ALLOW_OLDER=1\n", false},
        {"erased", "MAIN_VERSION=ff.ff\n", "", false},
    };
    MakeFourImages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/journal.txt");
        Settings(std::string(kAllFour) + kExpected + c.versions + kReport);
        Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[PRINTER1]\n" + c.printer1);
        const std::string first =
            c.refused ? PrinterLine(1, "QX421001") + "No1 [QX421001] " + guard + "\n"
                      : Checked(1, "QX421001", kVerified);
        EXPECT_EQ(Run(), Header() + Counts(2) + first + Checked(2, "QX421002", kVerified));
        EXPECT_EQ(Calls(), kEnumerate + " " +
                               (c.refused ? kSelect + " " + kReadInfo : FullPrinterCalls(3, true)) +
                               " " + FullPrinterCalls(3, true));
        const json report = Report();
        EXPECT_EQ(report["outcome"], c.refused ? "failed" : "completed");
        const json& printer = report["printers"][0];
        EXPECT_EQ(printer["outcome"], c.refused ? "newer" : "upgraded");
        if (c.refused) {
            EXPECT_EQ(printer["error"],
                      json({{"step", "check"},
                            {"text",
                             "The printer runs MAIN 03.0b, newer than the 03.0a this "
                             "upgrade brings."}}));
            EXPECT_EQ(printer["steps"]["USB"], "not reached");
            EXPECT_EQ(printer["firmware"]["MAIN"]["version"], "03.0b");
        }
    }

    std::filesystem::remove(dir_ + "/journal.txt");
    std::filesystem::remove_all(dir_ + "/received");
    std::filesystem::create_directories(dir_ + "/received");
    Settings(std::string(kAllFour) + kExpected + kReport + "[PRINTERS]\nPARALLEL=1\n");
    Scenario("[FLEET]\nCOUNT=2\nREWRITE_MS=200\n[PRINTER1]\nMAIN_VERSION=03.0b\n");
    const std::string out = Run();
    EXPECT_NE(out.find("\nNo1 [QX421001] " + guard), std::string::npos) << out;
    EXPECT_EQ(out.find("No1 [QX421001] USB image sent"), std::string::npos) << out;
    EXPECT_NE(out.find("No2 [QX421002] TABLE firmware rewritten in "), std::string::npos) << out;
    EXPECT_EQ(Received(kSerial1Hex, "USB"), "");
    EXPECT_EQ(Report()["printers"][0]["outcome"], "newer");
}

// --plan says, printer by printer, what the upgrade would do, after everything the upgrade does
// before download mode; nothing is flashed. Its exit status tells whether the upgrade would run
// clean.
TEST_F(FirmwareCheck, APlanSaysWhatTheUpgradeWouldDo) {
    const std::string expected = std::string(kExpected) + "SKIP_CURRENT=1\n";
    const std::string partlyCurrent =
        "[PRINTER1]\nDSP_VERSION=01.10\nTABLE_VERSION=ff.ff\n" + Current(2);
    const struct {
        const char* what;
        std::string settings;
        std::string scenario;
        std::string lines;  // after the count line
        std::string result;
        int status;
        std::vector<std::string> outcomes;
    } cases[] = {
        {"older, newer, current, missing and left out",
         expected + "[PRINTERS]\nSERIALS=QX421001, QX421002, QX421003, QX499999\n",
         "[FLEET]\nCOUNT=4\n[PRINTER2]\nMAIN_VERSION=03.0b\n" + Current(3),
         NotConnected("QX499999") +
             "No1 [QX421001] would take USB, MAIN, DSP and TABLE: USB 01.07 -> 02.01, MAIN 02.12 "
             "-> 03.0a, DSP 01.05 -> 01.10, TABLE 00.03 -> ff.ff.\n"
             "No2 [QX421002] runs MAIN 03.0b, newer than the 03.0a this upgrade brings: left as it "
             "is. Set [VERSIONS] ALLOW_OLDER=1 to install it anyway.\n"
             "No3 [QX421003] already shows every expected version; left as it is.\n"
             "No4 [QX421004] is not named in the settings; left as it is.\n",
         "Result: FAILED: 2 of 4 printer(s) would not be upgraded.\n",
         1,
         {"planned", "newer", "current", "skipped"}},
        {"a set goes in together",
         expected,
         "[FLEET]\nCOUNT=2\n" + partlyCurrent,
         "No1 [QX421001] would take USB, MAIN, DSP and TABLE: USB 01.07 -> 02.01, MAIN 02.12 -> "
         "03.0a; DSP and TABLE already current.\n"
         "No2 [QX421002] already shows every expected version; left as it is.\n",
         "Result: plan: 1 would be upgraded, 1 already current.\n",
         0,
         {"planned", "current"}},
        {"no expected version",
         "",
         "[FLEET]\nCOUNT=1\n",
         "No1 [QX421001] would take USB, MAIN, DSP and TABLE.\n",
         "Result: plan: 1 would be upgraded.\n",
         0,
         {"planned"}},
    };
    MakeFourImages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ + "/journal.txt");
        Settings(std::string(kAllFour) + c.settings +
                 "[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
        Scenario(c.scenario);
        const ToolResult result = RunToolIn(dir_, "--exit-status --plan upgrade.ini");
        const std::string& out = result.out;
        const std::string head =
            PlanBanner() + FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") + "\nDetected " +
            std::to_string(c.outcomes.size()) + " printer(s)\n" + c.lines + "Summary:\n";
        EXPECT_EQ(out.substr(0, head.size()), head) << out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.result.size())), c.result) << out;
        EXPECT_EQ(result.status, c.status);
        // Nothing but the listing and a readout of each printer the settings name.
        for (const std::string& line : JournalLines(dir_)) {
            const std::string call = CallOf(line);
            EXPECT_TRUE(call == "PrnOpen" || call == "PrnGetPrinterList" ||
                        call == "PrnSelectBySerial" || call == "PrnGetInfo" || call == "PrnClose")
                << line;
        }
        const json report = Report();
        EXPECT_EQ(report["mode"], "plan");
        EXPECT_EQ(report["outcome"], c.status == 0 ? "completed" : "failed");
        ASSERT_EQ(report["printers"].size(), c.outcomes.size());
        for (size_t i = 0; i < c.outcomes.size(); ++i) {
            EXPECT_EQ(report["printers"][i]["outcome"], c.outcomes[i]) << i;
            EXPECT_TRUE(report["printers"][i]["steps"].is_null()) << i;
        }
    }
}

// An upgrade that names only the USB image, with MAIN and DSP versions expected.
const char kUsbOnly[] =
    "[USB]\nFILEPATH=usb.fw\n[TIME]\nUSB_WAIT_TIME=999\nDISP_WAIT_TIME=0\n[VERSIONS]\n"
    "USB=02.01\nMAIN=03.0a\n";

// A printer that would take its images but would still show, after them, a version the settings
// expect otherwise of a kind they name no image of: the check after the upgrade would call it a
// mismatch, so the plan fails it, with a line that says which kinds and what is expected. One
// that the downgrade guard leaves as it is gets the guard's line alone.
TEST_F(FirmwareCheck, APlanFailsAPrinterThatWouldStillShowAnotherVersion) {
    MakeFourImages();
    Settings(std::string(kUsbOnly) + "DSP=01.10\n[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
    Scenario(
        "[FLEET]\nCOUNT=4\n[PRINTER1]\nMAIN_VERSION=03.0b\n[PRINTER2]\nMAIN_VERSION=03.0a\n"
        "DSP_VERSION=01.10\n[PRINTER3]\nMAIN_VERSION=03.0a\n[PRINTER4]\nUSB_VERSION=02.02\n");
    const ToolResult result = RunToolIn(dir_, "--exit-status --plan upgrade.ini");
    const std::string lines =
        "No1 [QX421001] would take USB, but would still show MAIN 03.0b and DSP 01.05 "
        "afterwards; the settings expect 03.0a and 01.10, and name no MAIN or DSP image.\n"
        "No2 [QX421002] would take USB: USB 01.07 -> 02.01.\n"
        "No3 [QX421003] would take USB, but would still show DSP 01.05 afterwards; the settings "
        "expect 01.10, and name no DSP image.\n"
        "No4 [QX421004] runs USB 02.02, newer than the 02.01 this upgrade brings: left as it is. "
        "Set [VERSIONS] ALLOW_OLDER=1 to install it anyway.\n";
    const std::string head = PlanBanner() + FileList("usb.fw", "None", "None", "None") +
                             "\nDetected 4 printer(s)\n" + lines;
    EXPECT_EQ(result.out.substr(0, head.size()), head) << result.out;
    const std::string tail = "Result: FAILED: 3 of 4 printer(s) would not be upgraded.\n";
    EXPECT_EQ(result.out.substr(result.out.size() - std::min(result.out.size(), tail.size())), tail)
        << result.out;
    EXPECT_EQ(result.status, 1);
    const json report = Report();
    EXPECT_EQ(report["outcome"], "failed");
    ASSERT_EQ(report["printers"].size(), 4u);
    const char* const outcomes[] = {"failed", "planned", "failed", "newer"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(report["printers"][i]["outcome"], outcomes[i]) << i;
    EXPECT_EQ(report["printers"][2]["error"],
              json({{"step", "check"},
                    {"text",
                     "The printer would take USB, but would still show DSP 01.05 afterwards; the "
                     "settings expect 01.10, and name no DSP image."}}));
    EXPECT_FALSE(report["printers"][2]["firmware"].is_null());
}

// The plan and the upgrade on the same printers agree wherever the plan can know: a printer it
// says would be upgraded is upgraded, and a plan that exits 0 is an upgrade that completes. Each
// case gives what both say of each printer, and runs the plan, then the upgrade.
TEST_F(FirmwareCheck, ThePlanAndTheUpgradeAgree) {
    const struct {
        const char* what;
        std::string settings;  // before [REPORT]
        std::string scenario;
        std::vector<std::string> planned;   // each printer's outcome in the plan's report
        std::vector<std::string> upgraded;  // and in the upgrade's
        std::vector<std::string> runs;      // the plan's outcome and the upgrade's
        bool usbTooSmall = false;           // usb.fw is shorter than a USB image's head
    } cases[] = {
        {"every printer older",
         kAllFour,
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n",
         {"planned", "planned"},
         {"upgraded", "upgraded"},
         {"completed", "completed"}},
        {"two printers show one serial",
         kAllFour,
         "[FLEET]\nCOUNT=3\nBUSY_COUNT=2\n[PRINTER3]\nSERIAL=QX421001\n",
         {"failed", "planned", "failed"},
         {"failed", "upgraded", "failed"},
         {"failed", "failed"}},
        {"versions that cannot be read",
         std::string(kAllFour) + kExpected,
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[PRINTER1]\nINFO_FAIL=1\n",
         {"failed", "planned"},
         {"unverified", "upgraded"},
         {"failed", "failed"}},
        {"newer, current and not named",
         std::string(kAllFour) + kExpected +
             "SKIP_CURRENT=1\n[PRINTERS]\nSERIALS=QX421001, QX421002, QX421003\n",
         "[FLEET]\nCOUNT=4\nBUSY_COUNT=2\n[PRINTER2]\nMAIN_VERSION=03.0b\n" + Current(3),
         {"planned", "newer", "current", "skipped"},
         {"upgraded", "newer", "current", "skipped"},
         {"failed", "failed"}},
        {"a USB image too small to send",
         kAllFour,
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n",
         {},
         {"failed"},
         {"failed", "failed"},
         true},
        // Newer in MAIN, which a USB-only upgrade does not bring: no guard stops it, and the
        // check after the upgrade finds MAIN still 03.0b.
        {"newer in a kind the upgrade does not bring",
         kUsbOnly,
         "[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n[PRINTER1]\nMAIN_VERSION=03.0b\n",
         {"failed"},
         {"mismatch"},
         {"failed", "failed"}},
        {"a kind the upgrade does not bring already as expected",
         kUsbOnly,
         "[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n[PRINTER1]\nMAIN_VERSION=03.0a\n[PRINTER2]\nMAIN_"
         "VERSION=03.0b\n",
         {"planned", "failed"},
         {"incomplete", "mismatch"},
         {"failed", "failed"}},
        {"only kinds the upgrade does not bring, as expected",
         kUsbOnly,
         "[FLEET]\nCOUNT=1\nBUSY_COUNT=2\n[PRINTER1]\nMAIN_VERSION=03.0a\n",
         {"planned"},
         {"incomplete"},
         {"completed", "completed"}},
    };
    const char* const kArgs[] = {"--exit-status --plan upgrade.ini", "--exit-status upgrade.ini"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFourImages();
        if (c.usbTooSmall) Image("usb.fw", PatternBytes(10, 1));
        Settings(c.settings + "[REPORT]\nFILEPATH=report.json\n");
        Scenario(c.scenario);
        std::vector<std::string> outcomes[2];
        std::string run[2];
        int status[2];
        for (int upgrade = 0; upgrade < 2; ++upgrade) {
            std::filesystem::remove(dir_ + "/report.json");
            std::filesystem::remove_all(dir_ + "/received");
            std::filesystem::create_directories(dir_ + "/received");
            const ToolResult result = RunToolIn(dir_, kArgs[upgrade]);
            const json report = Report();
            ASSERT_TRUE(report.is_object()) << result.out;
            run[upgrade] = report["outcome"];
            status[upgrade] = result.status;
            // A run stopped before the listing has no printers.
            for (const json& printer : report.value("printers", json::array())) {
                outcomes[upgrade].push_back(printer["outcome"]);
            }
            EXPECT_EQ(outcomes[upgrade], upgrade ? c.upgraded : c.planned) << result.out;
            EXPECT_EQ(run[upgrade], c.runs[upgrade]) << result.out;
        }
        EXPECT_EQ(run[0], run[1]);
        EXPECT_EQ(status[0], status[1]);
        // An upgrade that names not every kind ends a printer incomplete where all went well.
        for (size_t i = 0; i < outcomes[0].size() && i < outcomes[1].size(); ++i) {
            EXPECT_EQ(outcomes[0][i] == "planned",
                      outcomes[1][i] == "upgraded" || outcomes[1][i] == "incomplete")
                << i;
        }
    }
}

// Where the history holds how long these images took on this computer, a plan's line ends with
// an estimate: after one upgrade, every printer that would take them again has one.
TEST_F(FirmwareCheck, APlanEstimatesFromTheHistory) {
    MakeFourImages();
    Settings(std::string(kAllFour) + kReport);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n");
    const std::string plan = "would take USB, MAIN, DSP and TABLE";
    const std::string before = RunToolIn(dir_, "--plan upgrade.ini").out;
    EXPECT_NE(before.find("No1 [QX421001] " + plan + ".\n"), std::string::npos) << before;
    Run();
    const std::string after = RunToolIn(dir_, "--plan upgrade.ini").out;
    const std::regex estimate("No[12] \\[QX42100[12]\\] " + plan + "; about [0-9]+ s\\.\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(after.begin(), after.end(), estimate),
                            std::sregex_iterator()),
              2)
        << after;
}

// A printer that runs a newer version than the upgrade brings, with ALLOW_OLDER=1: the plan says
// that the kind is taken back.
TEST_F(FirmwareCheck, APlanSaysWhichKindsAreTakenBack) {
    MakeFourImages();
    Settings(std::string(kAllFour) + kExpected + "ALLOW_OLDER=1\n" + kReport);
    Scenario("[FLEET]\nCOUNT=1\n[PRINTER1]\nMAIN_VERSION=03.20\nDSP_VERSION=01.0f\n");
    EXPECT_EQ(RunToolIn(dir_, "--plan upgrade.ini").out,
              PlanBanner() + FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") +
                  "\nDetected 1 printer(s)\n"
                  "No1 [QX421001] would take USB, MAIN, DSP and TABLE: USB 01.07 -> 02.01, MAIN "
                  "03.20 -> 03.0a (older), DSP 01.0f -> 01.10, TABLE 00.03 -> ff.ff.\n");
    EXPECT_EQ(Report()["printers"][0]["outcome"], "planned");
}

// With two or more printers to upgrade and every image's time in the history, the plan gives
// the kiosk's total as the settings run it: one after another, every printer's steps; side by
// side, one printer's steps and the others' transfers, since the link carries one at a time
// while the rewrites overlap. The history's steps are given their times here (a whole step and
// its transfer, by kind), so that the sums are known.
TEST_F(FirmwareCheck, APlanGivesTheKiosksTotalAsTheSettingsRunIt) {
    MakeFourImages();
    // Each rewrite lasts at least 300 ms, far longer than a transfer of these small images.
    Scenario("[FLEET]\nCOUNT=2\nREWRITE_MS=300\n");
    Settings(std::string(kAllFour) + kReport);
    Run();
    const std::map<std::string, std::pair<int, int>> times = {
        {"USB", {45000, 5000}},
        {"MAIN", {95000, 15000}},
        {"DSP", {30000, 7000}},
        {"TABLE", {20000, 3000}}};  // 3 min 10 s a printer, 30 s of it on the link
    const auto given = [&](bool withSent) {
        std::string text;
        std::istringstream lines(ReadFile(HistoryPathOf(dir_)));
        for (std::string line; std::getline(lines, line);) {
            json record = json::parse(line);
            if (record["record"] == "done") {
                const auto& kind = times.at(record["kind"].get<std::string>());
                // The transfer's share, as this run recorded it, is a part of its step.
                EXPECT_TRUE(record.contains("sent_ms") && record["sent_ms"] < record["duration_ms"])
                    << line;
                record["duration_ms"] = kind.first;
                record.erase("sent_ms");
                if (withSent) record["sent_ms"] = kind.second;
            }
            text += record.dump() + "\n";
        }
        return text;
    };
    const std::string withSent = given(true);
    const std::string withoutSent = given(false);
    // The settings with every image's SHA256, which the upgrade before had not.
    std::string digests = kAllFour;
    for (const char* kind : {"usb", "main", "dsp", "table"}) {
        const std::string file = std::string("FILEPATH=") + kind + ".fw\n";
        digests.insert(digests.find(file) + file.size(),
                       "SHA256=" + Sha256Sum(dir_ + "/" + kind + ".fw") + "\n");
    }
    const std::string each = "would take USB, MAIN, DSP and TABLE; about 3 min 10 s.\n";
    const std::string both = "No1 [QX421001] " + each + "No2 [QX421002] " + each;
    const struct {
        const char* what;
        std::string history;
        std::string settings;  // the image sections and [TIME], then more
        std::string lines;     // after the count line, before the summary
    } cases[] = {
        {"one after another", withSent, kAllFour,
         both + "In all about 6 min 20 s, one after another.\n"},
        {"side by side", withSent, kAllFour + std::string("[PRINTERS]\nPARALLEL=1\n"),
         both + "In all about 3 min 40 s, side by side.\n"},
        {"with SHA256 lines that the history's steps had not", withSent, digests,
         both + "In all about 6 min 20 s, one after another.\n"},
        {"one printer to upgrade", withSent,
         kAllFour + std::string("[PRINTERS]\nSERIALS=QX421002\n"),
         "No1 [QX421001] is not named in the settings; left as it is.\nNo2 [QX421002] " + each},
        {"one after another, without the transfers' times", withoutSent, kAllFour,
         both + "In all about 6 min 20 s, one after another.\n"},
        {"side by side, without the transfers' times", withoutSent,
         kAllFour + std::string("[PRINTERS]\nPARALLEL=1\n"), both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(HistoryPathOf(dir_), c.history);
        Settings(c.settings + "[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
        const std::string out = RunToolIn(dir_, "--plan upgrade.ini").out;
        const std::string expected = PlanBanner() +
                                     FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") +
                                     "\nDetected 2 printer(s)\n" + c.lines + "Summary:\n";
        EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    }
}

}  // namespace
