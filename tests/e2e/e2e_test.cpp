// The built qx40fwup against the simulated printer library: whole console transcripts, the
// library calls in order and the bytes every printer received.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/tool_runner.h"
#include "support/case_names.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;
using namespace e2e;

namespace {

// The main success path, checked from three sides: the console text, the order of library calls,
// and the bytes received. BUSY_COUNT=2 shows up as two wait cycles on the console but three status
// queries in the journal, which is why FullPrinter gets 2 and FullPrinterCalls gets 3.
TEST_F(EndToEnd, TypicalRunUpgradesBothPrintersImageByImage) {
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n");
    const FourImages images = MakeFourImages();
    EXPECT_EQ(Run(),
              Header() + Counts(2) + FullPrinter(1, "QX421001", 2) + FullPrinter(2, "QX421002", 2));
    EXPECT_TRUE(exitedZero_);
    // The enumeration happens once for the whole run; each printer then has its own selection,
    // downloads, polls and readout. In each list the USB image is Download(3), since 10000 bytes
    // go as 4096 + 4096 + 1808, and no poll follows it because USB has a countdown instead of
    // status queries.
    EXPECT_EQ(Calls(), kEnumerate + " " + FullPrinterCalls(3) + " " + FullPrinterCalls(3));
    // Both printers must hold the same four images, so nothing of the first transfer may leak into
    // or be missing from the second. Only the USB image is compared in its sent order, last 64
    // bytes first; the other three arrive as they are on disk.
    for (const char* serial : {kSerial1Hex, kSerial2Hex}) {
        EXPECT_EQ(Received(serial, "USB"), UsbAsSent(images.usb));
        EXPECT_EQ(Received(serial, "MAIN"), Bytes(images.main));
        EXPECT_EQ(Received(serial, "DSP"), Bytes(images.dsp));
        EXPECT_EQ(Received(serial, "TABLE"), Bytes(images.table));
    }
    const std::string journal = ReadFile(dir_ + "/journal.txt");
    // The sizes tell which image each kind number belongs to: 10000 bytes is USB (6), 70000 is
    // MAIN (1), 5000 is DSP (0) and 3000 is TABLE (2). Only MAIN has RESET=1 in kAllFour, so the
    // other three must show reset=0.
    EXPECT_NE(journal.find("PrnStartDownload kind=6 reset=0 size=10000 -> 1"), std::string::npos);
    EXPECT_NE(journal.find("PrnStartDownload kind=1 reset=1 size=70000 -> 1"), std::string::npos);
    EXPECT_NE(journal.find("PrnStartDownload kind=0 reset=0 size=5000 -> 1"), std::string::npos);
    EXPECT_NE(journal.find("PrnStartDownload kind=2 reset=0 size=3000 -> 1"), std::string::npos);
    EXPECT_EQ(journal.find("out of order"), std::string::npos);
}

TEST_F(EndToEnd, NoPrinterConnected) {
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=0\n");
    // The images are needed even though no printer gets them: they are measured at start-up, and a
    // missing one would stop the tool with a size error before the enumeration this test expects.
    MakeFourImages();
    EXPECT_EQ(Run(), Header() + Counts(0));
    EXPECT_EQ(Calls(), kEnumerate);
}

// What one printer prints after its serial line when no image is named at all: four "not named"
// lines and the blank line that ends its part.
const std::string kNoneNamed =
    NotNamed(kUsb) + NotNamed(kMain) + NotNamed(kDsp) + NotNamed(kTable) + "\n";

// A kind without a FILEPATH key is listed as None. The [TIME] section has to stay, because a
// settings file without any section the tool reads is refused. Nothing is sent, polled or read
// back, so each printer costs exactly one selection.
TEST_F(EndToEnd, AllImagesNoneStillSelectsEveryPrinter) {
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=2\n");
    EXPECT_EQ(Run(), Banner() + FileList("None", "None", "None", "None") + Counts(2) +
                         PrinterLine(1, "QX421001") + kNoneNamed + PrinterLine(2, "QX421002") +
                         kNoneNamed);
    EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + kSelect);
}

TEST_F(EndToEnd, OnlyUsbNoneGetsWaitsButNoCompletion) {
    Settings(
        "[MAIN]\nFILEPATH=main.fw\n[DSP]\nFILEPATH=dsp.fw\n[TABLE]\nFILEPATH=table.fw\n"
        "[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
    MakeFourImages();
    // Compared with FullPrinter, the USB part shrinks to its "not named" line, and both the
    // completion text and the readout are gone, though three images were sent and waited for.
    // BUSY_COUNT=0 still gives one wait cycle, with a single status query.
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "dsp.fw", "table.fw") + Counts(1) +
                         PrinterLine(1, "QX421001") + NotNamed(kUsb) + Announce(kMain, "main.fw") +
                         Progress({70000}) + Finished(kMain) + Wait(1) + Announce(kDsp, "dsp.fw") +
                         Progress({5000}) + Finished(kDsp) + Wait(1) +
                         Announce(kTable, "table.fw") + Progress({3000}) + Finished(kTable) +
                         Wait(1) + "\n");
    EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + Download(1) + " " + Poll(1) + " " +
                           Download(1) + " " + Poll(1) + " " + Download(1) + " " + Poll(1));
}

// One way for a run to fail, with the output and calls it must leave behind. An empty calls field
// does not mean "expect no calls": it selects the other branch of the test, where neither the
// printer count nor the first serial line is expected.
struct EndCase {
    const char* what;
    const char* fault;  // the scenario's FAULT1 section
    std::string tail;   // output after the printer count lines
    std::string calls;  // library calls after the enumeration
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// EndCase. Without it a failing case would be printed as a dump of the structure's bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.what;
}

// Adds GetParam() to the ordinary fixture. For a parameterized test the name that SetUp reads
// includes the case's suffix, so every case asks for a folder name of its own.
class RunEndingFailure : public EndToEnd, public ::testing::WithParamInterface<EndCase> {};

// Two printers with MAIN and DSP images: a failure ends the run where it happens.
TEST_P(RunEndingFailure, EndsTheRunAtOnce) {
    const EndCase& c = GetParam();
    Settings("[MAIN]\nFILEPATH=main.fw\n[DSP]\nFILEPATH=dsp.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    // The fault text comes after the [FLEET] keys and opens its own sections, so a case can also
    // set up the printer, as the send failure does with SEND_MAX in [PRINTER1].
    Scenario(std::string("[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n") + c.fault);
    Image("main.fw", PatternBytes(3000, 5));
    Image("dsp.fw", PatternBytes(2000, 6));
    const std::string out = Run();
    EXPECT_TRUE(exitedZero_);
    const std::string header = Banner() + FileList("None", "main.fw", "dsp.fw", "None");
    if (c.calls.empty()) {  // the enumeration itself failed
        EXPECT_EQ(out, header + c.tail) << c.what;
        // The close is expected even though the open itself failed.
        EXPECT_EQ(Calls(), "PrnOpen PrnClose") << c.what;
        return;
    }
    // The whole output is compared, so a line for the second printer would fail the test: COUNT=2
    // is there to prove that the run ends instead of moving on.
    EXPECT_EQ(out, header + Counts(2) + PrinterLine(1, "QX421001") + c.tail) << c.what;
    EXPECT_EQ(Calls(), kEnumerate + " " + c.calls) << c.what;
}

// What the first printer shows after its serial line and before the first byte of MAIN goes out;
// the failures that come after the selection all begin with it.
const std::string kMainStart = NotNamed(kUsb) + Announce(kMain, "main.fw");

// AT picks the occurrence of an operation. PrnOpen is called first for the enumeration, second for
// the selection, third for the transfer and fourth for the wait, so AT=3 and AT=4 hit the last
// two. PrnSelectBySerial is first called by the transfer and then by the wait, hence AT=2 for the
// latter. A failed transfer must still call PrnEndDownload before PrnClose, even when its open
// failed; a failed wait calls PrnClose alone. In the last case status 2100 gives one wait cycle
// and 2000 then ends the run, so two queries are made.
INSTANTIATE_TEST_SUITE_P(
    Failures, RunEndingFailure,
    ::testing::Values(
        EndCase{"open for the enumeration", "[FAULT1]\nOP=PrnOpen\nAT=1\nCODE=1004\n",
                ErrorLine("Cannot open the USB port", 1004), ""},
        EndCase{"transfer open", "[FAULT1]\nOP=PrnOpen\nAT=3\nCODE=1004\n",
                kMainStart + ErrorLine("Cannot open the USB port", 1004),
                kSelect + " PrnOpen PrnEndDownload PrnClose"},
        EndCase{"transfer selection",
                "[FAULT1]\nOP=PrnSelectBySerial\nACTION=SERIAL\n"
                "SERIAL=QX499999\nCODE=2000\n",
                kMainStart + ErrorLine("The printer cannot be recognized", 2000),
                kSelect + " " + kFind + " PrnEndDownload PrnClose"},
        EndCase{"transfer start", "[FAULT1]\nOP=PrnStartDownload\nCODE=3200\n",
                kMainStart + ErrorLine("Failed to transferring to download start mode", 3200),
                kSelect + " " + kFind + " PrnStartDownload PrnEndDownload PrnClose"},
        EndCase{"transfer send",
                "[PRINTER1]\nSEND_MAX=1000\n[FAULT1]\nOP=PrnSendData\nAT=2\nCODE=2600\n",
                kMainStart + Progress({1000}) + ErrorLine("USB communication error", 2600),
                kSelect + " " + kFind +
                    " PrnStartDownload PrnSendData PrnSendData PrnEndDownload PrnClose"},
        EndCase{"wait open", "[FAULT1]\nOP=PrnOpen\nAT=4\nCODE=1502\n",
                kMainStart + Progress({3000}) + Finished(kMain) +
                    ErrorLine("Printer is used by another thread", 1502),
                kSelect + " " + Download(1) + " PrnOpen PrnClose"},
        EndCase{"wait selection", "[FAULT1]\nOP=PrnSelectBySerial\nAT=2\nACTION=NULL\nCODE=2600\n",
                kMainStart + Progress({3000}) + Finished(kMain) +
                    ErrorLine("USB communication error", 2600),
                kSelect + " " + Download(1) + " " + kFind + " PrnClose"},
        EndCase{"wait status of class Failed", "[PRINTER1]\nSTATUS=2100,2000\n",
                kMainStart + Progress({3000}) + Finished(kMain) + WaitLines(1) +
                    FailedRewrite(2000, "The printer cannot be recognized", kMain),
                kSelect + " " + Download(1) + " " + Poll(2)}),
    NameFromWhat());

// The selection by number needs a case of its own: its error comes before the serial line.
TEST_F(EndToEnd, SelectionByAnotherNumberEndsTheRun) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    // AT=2 leaves the first printer's selection alone and changes the second printer's, which then
    // ends up on number 7 instead of 2. The first printer is therefore upgraded in full, and its
    // MAIN wait has the two cycles and three queries seen with BUSY_COUNT=2, although the key is
    // not given here.
    Scenario(
        "[FLEET]\nCOUNT=2\n[FAULT1]\nOP=PrnSelectByNumber\nAT=2\nACTION=NUMBER\nVALUE=7\n"
        "CODE=1008\n");
    Image("main.fw", PatternBytes(100, 7));
    // The error follows the first printer's closing blank line directly, with no serial line for
    // printer 2 in between. The final kSelect in the calls shows that the refused selection goes
    // through the same calls as a good one.
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(2) +
                         PrinterLine(1, "QX421001") + NotNamed(kUsb) + Announce(kMain, "main.fw") +
                         Progress({100}) + Finished(kMain) + Wait(2) + NotNamed(kDsp) +
                         NotNamed(kTable) + "\n" +
                         ErrorLine("Printer with selected number is not found", 1008));
    EXPECT_EQ(Calls(),
              kEnumerate + " " + kSelect + " " + Download(1) + " " + Poll(3) + " " + kSelect);
}

TEST_F(EndToEnd, OpenBeforeThePrinterFailing) {
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    // The first PrnOpen belongs to the enumeration, so AT=2 hits the one that starts the first
    // printer's selection. The count is already printed by then, but no serial line is.
    Scenario("[FLEET]\nCOUNT=2\n[FAULT1]\nOP=PrnOpen\nAT=2\nCODE=1500\n");
    EXPECT_EQ(Run(), Banner() + FileList("None", "None", "None", "None") + Counts(2) +
                         ErrorLine("Printer is used by another process", 1500));
    EXPECT_EQ(Calls(), kEnumerate + " PrnOpen PrnClose");
}

TEST_F(EndToEnd, FailedReadoutIsFollowedByTheNextPrinter) {
    Settings(kAllFour);
    // INFO_FAIL concerns printer 1 only. Unlike the failures of RunEndingFailure, a readout that
    // cannot be had costs just the readout: all images were sent by then, and printer 2 still gets
    // its whole upgrade.
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[PRINTER1]\nINFO_FAIL=1\n");
    MakeFourImages();
    std::string first = FullPrinter(1, "QX421001", 1);
    // The expected text is the normal transcript cut where the readout begins and closed with the
    // failure line. This relies on "verifying" not occurring earlier in the transcript; if the
    // word were not found at all, substr would keep the whole text and the comparison below would
    // fail.
    const size_t readout = first.find("verifying");
    first = first.substr(0, readout) + "PINFTAG_ENGID information acquisition failure.\n\n";
    EXPECT_EQ(Run(), Header() + Counts(2) + first + FullPrinter(2, "QX421002", 1));
}

// The second printer's library writes only the record's first 47 bytes, up to the end of the
// MAIN program's name: the rest of the readout is empty, never what the first printer's record
// or anything else left in the tool's memory.
TEST_F(EndToEnd, AReadoutOfAPartlyFilledRecordShowsTheRestEmpty) {
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[PRINTER2]\nINFO_FILL=47\n");
    MakeFourImages();
    // A version is two bytes printed in hex, as the main block's 3 and 10 give 03.0a, so two zero
    // bytes read 00.00 while the zeroed text fields read as nothing.
    const Block empty{"", "", "", "00.00"};
    EXPECT_EQ(Run(),
              Header() + Counts(2) + FullPrinter(1, "QX421001", 1) +
                  FullPrinter(2, "QX421002", 1,
                              Readout(Block{"E2EMAIN1", "", "", "00.00"}, empty, empty, empty)));
}

TEST_F(EndToEnd, SerialWithAZeroByteInsideIsShownUpToIt) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    // The bytes are Q, X, 4, a zero, then A, B, C, D. The console stops at the zero and shows QX4,
    // while the transfer must look the printer up by all eight bytes; a lookup that treated the
    // serial as a C string would compare only the first three.
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n[PRINTER1]\nSERIAL_HEX=5158340041424344\n");
    const std::vector<uint8_t> image = PatternBytes(500, 8);
    Image("main.fw", image);
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(1) +
                         PrinterLine(1, "QX4") + NotNamed(kUsb) + Announce(kMain, "main.fw") +
                         Progress({500}) + Finished(kMain) + Wait(1) + NotNamed(kDsp) +
                         NotNamed(kTable) + "\n");
    // The whole 8-byte serial, zero byte included, found the printer again.
    EXPECT_EQ(Received("5158340041424344", "MAIN"), Bytes(image));
}

// The sizes sit at the edges of the tail rule. At 64 bytes the tail is the whole file and nothing
// changes place; at 65 the last 64 bytes go first and the file's first byte goes last; 10000 needs
// more than one request.
TEST_F(EndToEnd, UsbImagesGoInRequestsOf4096WithTheirTailFirst) {
    for (size_t size : {64u, 65u, 10000u}) {
        Settings("[USB]\nFILEPATH=usb.fw\n[TIME]\nUSB_WAIT_TIME=999\nDISP_WAIT_TIME=0\n");
        Scenario("[FLEET]\nCOUNT=1\n");
        const std::vector<uint8_t> image = PatternBytes(size, 9);
        Image("usb.fw", image);
        // The same folder serves all three sizes, so the journal is removed to keep the search
        // below from matching calls of an earlier round.
        std::filesystem::remove(dir_ + "/journal.txt");
        const std::string progress =
            size == 10000 ? Progress({4096, 8192, 10000}) : Progress({static_cast<long>(size)});
        EXPECT_EQ(Run(), Banner() + FileList("usb.fw", "None", "None", "None") + Counts(1) +
                             PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") + progress +
                             Finished(kUsb) + CountdownZero() + NotNamed(kMain) + NotNamed(kDsp) +
                             NotNamed(kTable) + "\n")
            << size;
        EXPECT_EQ(Received(kSerial1Hex, "USB"), UsbAsSent(image)) << size;
        const std::string journal = ReadFile(dir_ + "/journal.txt");
        // The text searched for is one unbroken piece, so the three sends must follow each other
        // directly. The last one still offers 4096 bytes although only 10000 - 8192 = 1808 are
        // left, and the library takes just those.
        if (size == 10000) {
            EXPECT_NE(journal.find("offered=4096 -> 1 taken=4096 total=4096\n"
                                   "PrnSendData offered=4096 -> 1 taken=4096 total=8192\n"
                                   "PrnSendData offered=4096 -> 1 taken=1808 total=10000\n"),
                      std::string::npos);
        }
    }
}

TEST_F(EndToEnd, ALibraryTakingLessOfMainIsOfferedItWholeAgain) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    // SEND_MAX caps what the library takes per call, so the 2500 bytes go as 1000, 1000 and 500.
    // Progress shows the running total after each call, not the size of the piece.
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\nSEND_MAX=1000\n");
    const std::vector<uint8_t> image = PatternBytes(2500, 10);
    Image("main.fw", image);
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(1) +
                         PrinterLine(1, "QX421001") + NotNamed(kUsb) + Announce(kMain, "main.fw") +
                         Progress({1000, 2000, 2500}) + Finished(kMain) + Wait(1) + NotNamed(kDsp) +
                         NotNamed(kTable) + "\n");
    const std::string journal = ReadFile(dir_ + "/journal.txt");
    // Each call offers 2500 bytes again, not the 1500 or 500 that remain. The comparison of the
    // received file below proves that the repeated offers do not put any byte into the image
    // twice.
    EXPECT_NE(journal.find("offered=2500 -> 1 taken=1000 total=1000\n"
                           "PrnSendData offered=2500 -> 1 taken=1000 total=2000\n"
                           "PrnSendData offered=2500 -> 1 taken=500 total=2500\n"),
              std::string::npos);
    EXPECT_EQ(Received(kSerial1Hex, "MAIN"), Bytes(image));
}

TEST_F(EndToEnd, PrintersThatChangeDuringTheRun) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    // After the enumeration the first printer is swapped for another and the second removed.
    Scenario(
        "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[LIST]\nCHANGE_AFTER=1\nREPLACE=1\nSERIAL=SWAPPED1\n"
        "REMOVE=2\n");
    Image("main.fw", PatternBytes(700, 11));
    // The serial line still shows the enumeration; the printer it names is gone, and the one
    // that took its place in the list is not stood in for it.
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(2) +
                         PrinterLine(1, "QX421001") + NotNamed(kUsb) + Announce(kMain, "main.fw") +
                         ErrorLine("Printer with selected number is not found", 1008));
    // The transfer opens the library, fetches the list again and does not find the serial there,
    // so neither PrnSelectBySerial nor PrnStartDownload is called. PrnEndDownload and PrnClose
    // still follow, as in every failed transfer of these tests.
    EXPECT_EQ(Calls(),
              kEnumerate + " " + kSelect + " PrnOpen PrnGetPrinterList PrnEndDownload PrnClose");
    // The hex digits spell SWAPPED1, the serial of the replacement. Neither it nor the printer
    // that was there before may have received anything.
    EXPECT_EQ(Received("5357415050454431", "MAIN"), "");
    EXPECT_EQ(Received(kSerial1Hex, "MAIN"), "");
}

TEST_F(EndToEnd, MoreThan128PrintersAreTakenAs128) {
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    // Two printers more than the limit. The count line must already say 128, printer 128 must be
    // handled to its last line, and no line for a 129th may appear. The output is searched instead
    // of compared whole because it holds 128 printers.
    Scenario("[FLEET]\nCOUNT=130\n");
    const std::string out = Run();
    EXPECT_NE(out.find(Counts(128)), std::string::npos);
    EXPECT_NE(out.find(PrinterLine(128, "QX421128") + kNoneNamed), std::string::npos);
    EXPECT_EQ(out.find("No129."), std::string::npos);
}

// ---- Start-up ----------------------------------------------------------------------------

TEST_F(EndToEnd, NoArgumentPrintsNothing) {
    // The empty string has to be passed explicitly, since Run() without arguments would name
    // upgrade.ini.
    EXPECT_EQ(Run(""), "");
    EXPECT_TRUE(exitedZero_);
    EXPECT_EQ(Calls(), "");
}

// A mistyped name once gave a clean-looking run of nothing; now nothing runs at all.
TEST_F(EndToEnd, ASettingsFileThatCannotBeOpenedIsRefused) {
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=2\n");
    // The misspelled name is the point of the test: the settings exist as upgrade.ini, so a tool
    // that fell back on a default name would run. The upgrade and the inventory must refuse alike,
    // and before their banners.
    for (const char* args : {"upgrde.ini", "--list upgrde.ini"}) {
        EXPECT_EQ(Run(args), "Error: The settings file " + AsToolSeesIt(dir_ + "/upgrde.ini") +
                                 " cannot be opened.\n")
            << args;
    }
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
}

// A file without a section the tool reads (an image named as the settings, an empty file, notes)
// would give every default and an upgrade of nothing: it is refused before the banner too.
TEST_F(EndToEnd, AFileWithoutASectionTheToolReadsIsRefused) {
    Scenario("[FLEET]\nCOUNT=2\n");
    const std::vector<uint8_t> image = PatternBytes(300, 7);
    Image("main.fw", image);
    Image("empty.ini", {});
    // The third file has a key the tool knows, but above any section, which does not count as one.
    // Together the files cover bytes that are no text, no bytes at all, and text without a
    // section.
    Settings("; notes only\nFILEPATH=main.fw\n");
    for (const char* name : {"main.fw", "empty.ini", "upgrade.ini"}) {
        for (const std::string options : {"", "--list "}) {
            // RunToolIn is called directly because --exit-status makes the refusal end with status
            // 1, and the fixture's Run() expects zero on every call.
            const ToolResult result = RunToolIn(dir_, "--exit-status " + options + name);
            EXPECT_EQ(result.out, "Error: The settings file " + AsToolSeesIt(dir_ + "/" + name) +
                                      " has no section this tool reads; is it a settings file?\n")
                << options << name;
            EXPECT_EQ(result.status, 1) << options << name;
        }
    }
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
}

// On Windows a full drive path is used as it stands, as Windows hands over a dropped file;
// elsewhere a full path is joined to the working directory as before, and so not found.
TEST_F(EndToEnd, ASettingsFileNamedByItsFullPathFromAnotherFolder) {
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\n");
    const std::string elsewhere = dir_ + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string full = AsToolSeesIt(dir_ + "/upgrade.ini");
    // The tool runs in another folder while Scenario() wrote into dir_, so the simulator is told
    // where its scenario is. The single quotes keep the path one argument, with any backslashes in
    // it untouched.
    const ToolResult result = RunToolIn(elsewhere, "'" + full + "'", ToolPath(),
                                        "QX40SIM_SCENARIO='" + dir_ + "/scenario.ini'");
    // IsTwinRun() is true when the Windows build is under test, and the expectations that depend
    // on the system branch on it. Elsewhere the error names the working directory with the given
    // path joined to it.
    if (IsTwinRun()) {
        EXPECT_EQ(result.out, Banner() + FileList("None", "None", "None", "None") + Counts(1) +
                                  PrinterLine(1, "QX421001") + NotNamed(kUsb) + NotNamed(kMain) +
                                  NotNamed(kDsp) + NotNamed(kTable) + "\n");
    } else {
        EXPECT_EQ(result.out,
                  "Error: The settings file " + elsewhere + "/" + full + " cannot be opened.\n");
    }
}

TEST_F(EndToEnd, MissingImageStopsWithItsSizeError) {
    Settings(
        "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=absent.fw\n[DSP]\nFILEPATH=also-absent.fw\n");
    // The USB image exists, so the check passes it and stops at MAIN. DSP is missing as well, but
    // goes unmentioned: only the first bad image in step order is reported.
    Image("usb.fw", PatternBytes(100, 12));
    EXPECT_EQ(Run(), Banner() + "File Data Open Error \n MAIN program file size error.\n" +
                         Unreadable(kMain, AsToolSeesIt(dir_ + "/absent.fw"), "not found"));
    EXPECT_TRUE(exitedZero_);
    EXPECT_EQ(Calls(), "");
}

TEST_F(EndToEnd, LowerCaseNoneIsAFileName) {
    // Only the exact spelling None stands for "no image". In lower case it is looked up as a file
    // in the test's folder, where there is none, and the tool stops with the same error as for any
    // missing image.
    Settings("[TABLE]\nFILEPATH=none\n");
    EXPECT_EQ(Run(), Banner() + "File Data Open Error \n TABLE program file size error.\n" +
                         Unreadable(kTable, AsToolSeesIt(dir_ + "/none"), "not found"));
}

TEST_F(EndToEnd, DirectoryAsImageCannotBeMeasured) {
    // The folder is the one SetUp makes for the simulator's saved images. It can be looked at but
    // not measured, so the "File Data Open Error" line that a missing file gets is absent here.
    Settings("[DSP]\nFILEPATH=received\n");
    EXPECT_EQ(Run(), Banner() + "DSP program file size error.\n" +
                         Unreadable(kDsp, AsToolSeesIt(dir_ + "/received"), "a folder"));
}

// An empty image measures well, but a printer given nothing of it would be left half upgraded:
// the first empty image in step order stops the tool before any printer.
TEST_F(EndToEnd, AnEmptyImageIsRefusedBeforeAnyPrinter) {
    struct Case {
        const char* settings;
        const char* kind;  // the kind and the file the line names
        const char* file;
    };
    // The second case puts a good image before the empty one, so the check must go on past it. The
    // third has two empty images, and only DSP, the earlier step, may be named.
    const Case cases[] = {
        {"[USB]\nFILEPATH=empty.fw\n", "USB", "empty.fw"},
        {"[MAIN]\nFILEPATH=main.fw\n[TABLE]\nFILEPATH=empty.fw\n", "TABLE", "empty.fw"},
        {"[DSP]\nFILEPATH=empty.fw\n[TABLE]\nFILEPATH=nothing.fw\n", "DSP", "empty.fw"},
    };
    Scenario("[FLEET]\nCOUNT=1\n");
    Image("empty.fw", {});
    Image("nothing.fw", {});
    Image("main.fw", PatternBytes(100, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(std::string(c.settings) + "[TIME]\nDISP_WAIT_TIME=0\n");
        // The banner is out by then but the file list is not, which places this check between the
        // two.
        EXPECT_EQ(Run(), Banner() + "Error: The " + c.kind + " image " +
                             AsToolSeesIt(dir_ + "/" + c.file) + " is empty.\n");
        // The journal is not removed between the rounds, and need not be: no round may reach the
        // library, so nothing can be left over from one to the next.
        EXPECT_EQ(Calls(), "");
    }
}

// One file named for two kinds would give a printer the same bytes as two programs: it is
// refused before any printer, however each path spells it, the first pair in step order said.
// Two files alike in their bytes are two files.
TEST_F(EndToEnd, OneFileNamedForTwoKindsIsRefused) {
    struct Case {
        const char* what;
        const char* usb;
        const char* main;
        const char* dsp;
        const char* table;
        std::string said;  // the file and the kinds the line names; empty: the run goes on
    };
    Image("usb.fw", PatternBytes(100, 1));
    Image("main.fw", PatternBytes(200, 2));
    Image("copy.fw", PatternBytes(200, 2));
    // The link's target is relative and is resolved from the link's own folder, so it points to
    // the main.fw beside it.
    std::filesystem::create_symlink("main.fw", dir_ + "/link.fw");
    Scenario("[FLEET]\nCOUNT=0\n");
    // The file is named as the earlier kind spells it: with MAIN=main.fw and DSP=link.fw the line
    // says main.fw, not link.fw. With two pairs, USB and TABLE come before MAIN and DSP because
    // USB is the first step, even though its partner is the last.
    std::vector<Case> cases = {
        {"the same name twice", "None", "main.fw", "main.fw", "None", "main.fw MAIN and DSP"},
        {"another relative form", "usb.fw", "None", "None", "./usb.fw", "usb.fw USB and TABLE"},
        {"a link", "None", "main.fw", "link.fw", "None", "main.fw MAIN and DSP"},
        {"two pairs: the first in step order", "usb.fw", "main.fw", "main.fw", "usb.fw",
         "usb.fw USB and TABLE"},
        {"two files alike", "usb.fw", "main.fw", "copy.fw", "None", ""},
    };
    if (IsTwinRun()) {
        // On Windows both spellings open one file. Elsewhere MAIN.FW would be a name of its own
        // that does not exist here, so the case would end in a different error.
        cases.push_back({"another letter case, which Windows ignores", "None", "main.fw", "MAIN.FW",
                         "None", "main.fw MAIN and DSP"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case of two files alike does reach the library and leaves its calls in the journal.
        // They must be gone before the next case, the one added for Windows, expects none.
        std::filesystem::remove(dir_ + "/journal.txt");
        Settings(std::string("[USB]\nFILEPATH=") + c.usb + "\n[MAIN]\nFILEPATH=" + c.main +
                 "\n[DSP]\nFILEPATH=" + c.dsp + "\n[TABLE]\nFILEPATH=" + c.table +
                 "\n[TIME]\nDISP_WAIT_TIME=0\n");
        if (c.said.empty()) {
            EXPECT_EQ(Run(), Banner() + FileList(c.usb, c.main, c.dsp, c.table) + Counts(0));
            continue;
        }
        // The expectation is split at its first space: "usb.fw USB and TABLE" gives the file
        // usb.fw, whose path is shown as the tool sees it, and the rest "USB and TABLE", which
        // goes into the message unchanged.
        const std::string file = c.said.substr(0, c.said.find(' '));
        EXPECT_EQ(Run(), Banner() + "Error: The same file " + AsToolSeesIt(dir_ + "/" + file) +
                             " is named for " + c.said.substr(file.size() + 1) + ".\n");
        EXPECT_EQ(Calls(), "");
    }
}

// Only the first settings file is read; each plain argument after it (a second file dropped on
// the icon) is warned of where the settings' own warnings are.
TEST_F(EndToEnd, ExtraArgumentsAreWarnedOfAndLeftAlone) {
    Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=0\n");
    Image("main.fw", PatternBytes(10, 13));
    const auto leftAlone = [](const std::string& argument) {
        return "Warning: Only the first settings file is read; " + argument + " is left alone.\n";
    };
    // The named extra files do not exist, which shows that they are not even looked for. A single
    // dash does not make an option after the file, so -x is warned of like the names. The warnings
    // come after the file list and before the library is used.
    EXPECT_EQ(Run("upgrade.ini other.ini more -x"),
              Banner() + FileList("None", "main.fw", "None", "None") + leftAlone("other.ini") +
                  leftAlone("more") + leftAlone("-x") + Counts(0));
    EXPECT_EQ(Run("--list upgrade.ini other.ini"),
              InventoryBanner() + leftAlone("other.ini") + "\nDetected 0 printer(s)\n");
}

// One of the tool's options typed after the settings file is a usage error, said before
// anything else: no banner, no library, no printer, no report, no history. Its line gives the
// line to type, the options before the file; any other "--" argument there is an unknown option.
TEST_F(EndToEnd, AnOptionAfterTheFileIsAUsageErrorAndFlashesNothing) {
    MakeFourImages();
    // The report is switched on so that the later check for report.json means something: had the
    // upgrade run in spite of the error, the file would be there.
    Settings(std::string(kAllFour) + "[REPORT]\nFILEPATH=report.json\nSUMMARY=1\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
    const std::string before = "Error: The option ";
    const std::string after = " must come before the settings file: qx40fwup ";
    const std::string unknown = " Run qx40fwup --help for the usage.\n";
    // Eight Cyrillic letters in UTF-8, two bytes each. The suggested command line must give the
    // same bytes back, without quotes since the name has no space.
    const std::string russian =
        "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0.ini";
    WriteFile(dir_ + "/" + russian, ReadFile(dir_ + "/upgrade.ini"));
    // The suggested line keeps the options typed before the file in their order, adds the
    // misplaced one and puts the settings file last: "--exit-status upgrade.ini --plan" becomes
    // "--exit-status --plan upgrade.ini". A second settings file is dropped, while the files after
    // --sha256 stay. For the history, the help and the version the settings file itself is left
    // out, as they have no use for it. An unknown option is reported before a known one that
    // follows it.
    const struct {
        const char* what;
        std::string args;
        std::string said;
    } cases[] = {
        {"a plan", "upgrade.ini --plan", before + "--plan" + after + "--plan upgrade.ini\n"},
        {"an inventory", "upgrade.ini --list", before + "--list" + after + "--list upgrade.ini\n"},
        {"an exit status", "upgrade.ini --exit-status",
         before + "--exit-status" + after + "--exit-status upgrade.ini\n"},
        {"the options before the file kept in their order", "--exit-status upgrade.ini --plan",
         before + "--plan" + after + "--exit-status --plan upgrade.ini\n"},
        {"behind a second file", "upgrade.ini other.ini --plan",
         before + "--plan" + after + "--plan upgrade.ini\n"},
        {"a file with a space", "'my settings.ini' --plan",
         before + "--plan" + after + "--plan \"my settings.ini\"\n"},
        {"a file with a Cyrillic name", "'" + russian + "' --plan",
         before + "--plan" + after + "--plan " + russian + "\n"},
        {"digests: every file typed", "upgrade.ini --sha256 main.fw",
         before + "--sha256" + after + "--sha256 upgrade.ini main.fw\n"},
        {"the history", "upgrade.ini --history QX421001",
         before + "--history" + after + "--history QX421001\n"},
        {"the help", "upgrade.ini --help", before + "--help" + after + "--help\n"},
        {"-h", "upgrade.ini -h", before + "-h" + after + "-h\n"},
        {"/?", "upgrade.ini '/?'", before + "/?" + after + "/?\n"},
        {"the version", "upgrade.ini --version", before + "--version" + after + "--version\n"},
        {"an unknown option", "upgrade.ini --plann", "Error: Unknown option --plann." + unknown},
        {"an unknown option before a known one", "upgrade.ini --faults slow.ini --plan",
         "Error: Unknown option --faults." + unknown},
        {"--list and --plan", "--list upgrade.ini --plan",
         "Error: --list and --plan do not go together." + unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A usage error ends with status 2 even without --exit-status, so the fixture's Run(),
        // which expects zero, cannot be used.
        const ToolResult result = RunToolIn(dir_, c.args);
        EXPECT_EQ(result.out, c.said);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/report.json"));
        EXPECT_FALSE(std::filesystem::exists(HistoryPathOf(dir_)));
        EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/received"));
    }
}

// On a terminal the usage error is all there is: the screen is not cleared before it.
TEST_F(EndToEnd, AnOptionAfterTheFileLeavesTheTerminalAsItWas) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX terminal";
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
    Settings(kAllFour);
    Scenario("[FLEET]\nCOUNT=1\n");
    // script(1) gives the tool a terminal of its own and copies what it writes, byte for byte.
    const std::string command = "cd '" + dir_ + "' && " + SimulatorEnvironmentOf(dir_) +
                                " script -qec \"" + ToolCommandLine("upgrade.ini --plan") +
                                "\" /dev/null > terminal.txt";
    // The -q option keeps script's own start and end messages out of the copy, and /dev/null takes
    // the log file it would otherwise write. The status is not looked at; the captured text
    // decides.
    std::system(command.c_str());
    // The terminal turns the tool's line feed into a carriage return and a line feed. Since the
    // whole file is compared, any escape sequence to clear the screen would show up before the
    // message.
    EXPECT_EQ(ReadFile(dir_ + "/terminal.txt"),
              "Error: The option --plan must come before the settings file: qx40fwup --plan "
              "upgrade.ini\r\n");
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
}

TEST_F(EndToEnd, TooLongSettingsNameIsRefused) {
    EXPECT_EQ(Run(std::string(300, 's')), "Error: The settings file name is too long.\n");
    // The full path is the folder, a slash and the name. With a folder of 50 characters as the
    // tool sees it, the name gets 259 - 50 - 1 = 208, which just fits; the x added below makes the
    // path 260. ToolCwdExtra() accounts for what the tool's view of the folder has beyond dir_.
    const std::string fits = std::string(259 - (dir_.size() + ToolCwdExtra()) - 1, 's');
    EXPECT_EQ(Run(fits + "x"), "Error: The settings file path does not fit in 259 characters.\n");
    EXPECT_TRUE(exitedZero_);
}

// ---- Bad input ---------------------------------------------------------------------------

TEST_F(EndToEnd, SettingsWithBinaryJunkStillGiveTheirKeys) {
    const std::vector<uint8_t> junk = PatternBytes(4096, 77);
    // The line feed before [MAIN] ends whatever line the junk left open; without it the section
    // name would be the tail of a junk line.
    Settings(std::string(junk.begin(), junk.end()) +
             "\n[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=0\n");
    Image("main.fw", PatternBytes(10, 1));
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(0));
    // Junk alone names nothing; the defaults hold (so the closing pause stays short here).
    Settings(std::string(junk.begin(), junk.end()) + "\n[TIME]\nDISP_WAIT_TIME=0\n");
    EXPECT_EQ(Run(), Banner() + FileList("None", "None", "None", "None") + Counts(0));
}

TEST_F(EndToEnd, SettingsLineEnds) {
    Scenario("[FLEET]\nCOUNT=0\n");
    // The image has to exist, because a path that was read but led nowhere would end in a size
    // error instead of the file list.
    Image("main.fw", PatternBytes(10, 1));
    // Carriage returns alone end lines too.
    Settings("[MAIN]\rFILEPATH=main.fw\r[TIME]\rDISP_WAIT_TIME=0");
    EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(0));
    // Without a line end after it, the text after a section's ']' is ignored: no key is read.
    Settings("[TIME]\nDISP_WAIT_TIME=0\n[MAIN]FILEPATH=main.fw");
    // The image is there and could be used, so None in the list can only mean that the key was not
    // read.
    EXPECT_EQ(Run(), Banner() + FileList("None", "None", "None", "None") + Counts(0));
}

TEST_F(EndToEnd, VeryLongLinesAreReadAndLongPathsRefused) {
    Scenario("[FLEET]\nCOUNT=0\n");
    // The first long line sits in a section the tool does not know and must be skipped without
    // losing the [DSP] section after it. The second is a value that is used, so it is refused by
    // its length, before the banner and before any file is looked at.
    Settings("[JUNK]\nX=" + std::string(100000, 'x') +
             "\n[DSP]\nFILEPATH=" + std::string(100000, 'd') + "\n");
    EXPECT_EQ(Run(), "Error: The DSP image path does not fit in 259 characters.\n");
}

TEST_F(EndToEnd, DeviceAsImageCannotBeMeasured) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX device";
    // Reading this device would give zeros without end, so it has to be turned away by its type
    // and not by trying to find its size. The full path is used as it stands, not joined to the
    // working directory.
    Settings("[MAIN]\nFILEPATH=/dev/zero\n");
    EXPECT_EQ(Run(), Banner() + "MAIN program file size error.\n" +
                         Unreadable(kMain, "/dev/zero", "not a regular file"));
}

// A path the system cannot even look at is told in the system's own words, not as a file of
// the wrong kind.
TEST_F(EndToEnd, AnImageTheSystemCannotLookAtIsToldInItsOwnWords) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX link";
    // The link points to itself, so following it fails in the system and the type of the file
    // cannot be learned.
    std::filesystem::create_symlink("loop.fw", dir_ + "/loop.fw");
    Settings("[MAIN]\nFILEPATH=loop.fw\n");
    EXPECT_EQ(Run(), Banner() + "File Data Open Error \n MAIN program file size error.\n" +
                         Unreadable(kMain, dir_ + "/loop.fw", "Too many levels of symbolic links"));
}

TEST_F(EndToEnd, SignedAndOutOfRangeNumbers) {
    // The reset value reaches the library as one byte, the low one: -1 becomes 255, 0x101 (257)
    // becomes 1 and +2 stays 2. A sign and hex digits are both accepted. The images are ten bytes
    // each because only the start calls matter here.
    Settings(
        "[MAIN]\nFILEPATH=main.fw\nRESET=-1\n[DSP]\nFILEPATH=dsp.fw\nRESET=0x101\n"
        "[TABLE]\nFILEPATH=table.fw\nRESET=+2\n[TIME]\nUSB_WAIT_TIME=+999\n"
        "DISP_WAIT_TIME=-0\n");
    Scenario("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\n");
    Image("main.fw", PatternBytes(10, 1));
    Image("dsp.fw", PatternBytes(10, 2));
    Image("table.fw", PatternBytes(10, 3));
    Run();
    const std::string journal = ReadFile(dir_ + "/journal.txt");
    EXPECT_NE(journal.find("PrnStartDownload kind=1 reset=255 size=10"), std::string::npos);
    EXPECT_NE(journal.find("PrnStartDownload kind=0 reset=1 size=10"), std::string::npos);
    EXPECT_NE(journal.find("PrnStartDownload kind=2 reset=2 size=10"), std::string::npos);
}

TEST_F(EndToEnd, UsbImageUnder64BytesIsRefusedBeforeTheLibrary) {
    Settings("[USB]\nFILEPATH=usb.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
    Scenario("[FLEET]\nCOUNT=1\n");
    // One byte less than the 64-byte tail that has to be sent first. The size passes start-up,
    // since the file is not empty, and is refused only when the printer has been selected and the
    // image announced, before any download call.
    Image("usb.fw", PatternBytes(63, 1));
    EXPECT_EQ(Run(), Banner() + FileList("usb.fw", "None", "None", "None") + Counts(1) +
                         PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") +
                         "Error: USB DownLoad file is too small.\n");
    EXPECT_EQ(Calls(), kEnumerate + " " + kSelect);
}

TEST_F(EndToEnd, ImageThatChangesDuringTheRunIsNotSent) {
    // The image starts with 2000 bytes, so the two sizes cover a file that got shorter and one
    // that got longer; a check for missing bytes alone would let the second through.
    for (const int newSize : {1000, 3000}) {
        Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
        // The image is cut (or grown) while the first printer rewrites its flash.
        Scenario(
            "[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[FAULT1]\nOP=PrnGetStatus\nACTION=RESIZE\n"
            "FILE=" +
            dir_ + "/main.fw\nVALUE=" + std::to_string(newSize) + "\n");
        // Written anew in each round, because the round before left the file at its changed size.
        const std::vector<uint8_t> image = PatternBytes(2000, 4);
        Image("main.fw", image);
        std::filesystem::remove(dir_ + "/journal.txt");
        const std::string first = PrinterLine(1, "QX421001") + NotNamed(kUsb) +
                                  Announce(kMain, "main.fw") + Progress({2000}) + Finished(kMain) +
                                  Wait(1) + NotNamed(kDsp) + NotNamed(kTable) + "\n";
        EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(2) +
                             first + PrinterLine(2, "QX421002") + NotNamed(kUsb) +
                             Announce(kMain, "main.fw") + "Error: MAIN DownLoad file read error.\n")
            << newSize;
        // Printer 1 is complete, as its transfer was over before the first status query changed
        // the file. For printer 2 the calls end with the selection: the file is found changed
        // before a download is opened.
        EXPECT_EQ(Calls(),
                  kEnumerate + " " + kSelect + " " + Download(1) + " " + Poll(1) + " " + kSelect)
            << newSize;
        EXPECT_EQ(Received(kSerial2Hex, "MAIN"), "") << newSize;
    }
}

TEST_F(EndToEnd, ALibraryThatTakesNothingOrTooMuchFailsTheTransfer) {
    struct Case {
        const char* fault;
        std::string tail;
        std::string calls;
    };
    // In the first case the library keeps taking nothing. The tool shows a progress of 0 after
    // each of 63 calls and gives up at the 64th, so it cannot loop for ever. In the second it
    // reports 5000 bytes of a 4000-byte image, which fails at once, without a progress line. Both
    // end the download, close the library and end the run, so printer 2 is not reached.
    const Case cases[] = {
        {"[FAULT1]\nOP=PrnSendData\nACTION=TAKE\nVALUE=0\nTIMES=0\n",
         Repeat(Progress({0}), 63) +
             "Error: MAIN DownLoad failed: the printer library takes no data.\n",
         kFind + " PrnStartDownload" + Repeat(" PrnSendData", 64) + " PrnEndDownload PrnClose"},
        {"[FAULT1]\nOP=PrnSendData\nACTION=TAKE\nVALUE=5000\n",
         "Error: MAIN DownLoad failed: the printer library reported 5000 byte(s) taken.\n",
         kFind + " PrnStartDownload PrnSendData PrnEndDownload PrnClose"},
    };
    for (const Case& c : cases) {
        Settings("[MAIN]\nFILEPATH=main.fw\n[TIME]\nDISP_WAIT_TIME=0\n");
        Scenario(std::string("[FLEET]\nCOUNT=2\n") + c.fault);
        Image("main.fw", PatternBytes(4000, 5));
        std::filesystem::remove(dir_ + "/journal.txt");
        EXPECT_EQ(Run(), Banner() + FileList("None", "main.fw", "None", "None") + Counts(2) +
                             PrinterLine(1, "QX421001") + NotNamed(kUsb) +
                             Announce(kMain, "main.fw") + c.tail);
        EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + c.calls);
    }
}

// A copy of the tool in a folder of its own, with `library` (if any) as its printer library.
std::string ToolAlone(const std::string& folder, const std::string& library) {
    std::filesystem::create_directories(folder);
    const std::string tool = folder + "/" + std::filesystem::path(ToolPath()).filename().string();
    // copy_file throws when the target exists, so each call within a test needs a folder not used
    // before.
    std::filesystem::copy_file(ToolPath(), tool);
    // The copy gets the name the tool looks for, whatever the source is called, so a junk file or
    // another build's library can stand in that place.
    if (!library.empty()) std::filesystem::copy_file(library, folder + "/" + LibraryName());
    return tool;
}

std::string CannotBeLoaded(const std::string& reason) {
    return "Error: The printer library " + LibraryName() + " cannot be loaded (" + reason + ").\n";
}

// The bitness of the Windows build under test.
std::string ToolBits() {
    // Unset and empty both count as 32. The POSIX run calls this as well, but the text made from
    // it is used only for the Windows build.
    const char* bits = getenv("QX40E2E_BITS");
    return bits != nullptr && bits[0] != '\0' ? bits : "32";
}

// The 32-bit build in Wine's 64-bit prefix is a WOW64 process, as on 64-bit Windows: its system
// folder is SysWOW64.
std::string NotFoundIn(const std::string& folder) {
    const std::string system =
        ToolBits() == "32" ? "C:\\windows\\syswow64" : "C:\\windows\\system32";
    return IsTwinRun() ? "not found in " + AsToolSeesIt(folder) + " or " + system
                       : "not found in " + folder + "/, /usr/local/lib/ or /usr/lib/";
}

TEST_F(EndToEnd, MissingPrinterLibraryIsNamed) {
    const std::string tool = ToolAlone(dir_ + "/lonely", "");
    // A library planted in the working directory, beside the settings file, is never loaded.
    const std::filesystem::path simulator =
        std::filesystem::path(ToolPath()).parent_path() / LibraryName();
    // This is the working simulator, not a dummy: if the tool did load it, the run would go on to
    // the printer count and write a journal, and both are checked below.
    std::filesystem::copy_file(simulator, dir_ + "/" + LibraryName());
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    const std::string expected = Banner() + FileList("None", "None", "None", "None") +
                                 CannotBeLoaded(NotFoundIn(dir_ + "/lonely"));
    EXPECT_EQ(Run("upgrade.ini", tool), expected);
    EXPECT_TRUE(exitedZero_);
    // Not even through an empty element of the loader's search path, which names the working
    // directory.
    if (!IsTwinRun()) {
        // The empty element is last in the first value and first in the second, so both ends of
        // the list are covered.
        EXPECT_EQ(Run("upgrade.ini", tool, "LD_LIBRARY_PATH=/nonexistent:"), expected);
        EXPECT_EQ(Run("upgrade.ini", tool, "LD_LIBRARY_PATH=:/nonexistent"), expected);
    }
    EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "");
}

TEST_F(EndToEnd, ALibraryThatCannotBeLoadedIsNamedWithTheSystemsReason) {
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    const std::string header = Banner() + FileList("None", "None", "None", "None");
    const std::string junk = dir_ + "/junk.bin";
    // The file is longer than an ELF header, so the loader complains of its contents; a shorter
    // one would be turned down for its length, with other words.
    WriteBytes(junk, std::vector<uint8_t>(4096, 'j'));
    const std::string folder = dir_ + "/junk";
    const std::string tool = ToolAlone(folder, junk);
    const std::string bits = ToolBits();
    const std::string badFormat = "error 193: not a library this program can load; this is the " +
                                  bits + "-bit program, and it needs the " + bits + "-bit library";
    EXPECT_EQ(Run("upgrade.ini", tool),
              header + CannotBeLoaded(IsTwinRun()
                                          ? badFormat
                                          : folder + "/" + LibraryName() + ": invalid ELF header"));
    // The other Windows build's library: 64-bit beside the 32-bit tool, or the other way round.
    const char* other = getenv("QX40E2E_OTHER_BITNESS_LIBRARY");
    // The variable is optional: when it is unset or empty only the junk file is tried. The
    // expected message is the same, as Windows answers error 193 for both a file that is no
    // library and one of the other bitness.
    if (IsTwinRun() && other != nullptr && other[0] != '\0') {
        const std::string tool2 = ToolAlone(dir_ + "/other", other);
        EXPECT_EQ(Run("upgrade.ini", tool2), header + CannotBeLoaded(badFormat));
    }
}

TEST_F(EndToEnd, PrinterLibraryWithoutAnOperationIsNamed) {
    // The library does load, so the failure comes from the search for its operations. That happens
    // right after the file list and ends the run before any library call.
    const std::string tool = ToolAlone(dir_ + "/partial", PartialLibraryPath());
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    EXPECT_EQ(Run("upgrade.ini", tool), Banner() + FileList("None", "None", "None", "None") +
                                            "Error: The printer library " + LibraryName() +
                                            " has no operation PrnGetStatus (ordinal 15).\n");
}

// What start-up refuses before any printer is contacted: one line, no library call.
TEST_F(EndToEnd, SpecialFilesAndUnfitPathsAreRefusedBeforeAnyPrinter) {
    Scenario("[FLEET]\nCOUNT=1\n");
    Image("main.fw", PatternBytes(3000, 5));
    std::filesystem::create_directories(dir_ + "/folder.ini");
    struct Case {
        const char* what;
        std::string args;
        std::string settings;  // written to upgrade.ini
        std::string out;
        bool posixOnly;
        bool windowsOnly;
    };
    const std::string notRegular = "Error: The settings file is not a regular file.\n";
    // 126 "./" and main.fw make 259 characters that name main.fw: cut from a longer value, they
    // would send a file nobody named.
    std::string dots;
    // Each "./" is two characters and leaves the folder the same, so 126 of them and the seven of
    // main.fw make 252 + 7 = 259, the longest path allowed. The assertion below guards the count.
    for (int i = 0; i < 126; ++i) dots += "./";
    const std::string fits = dots + "main.fw";
    ASSERT_EQ(fits.size(), 259u);
    if (!IsTwinRun()) {
        // Opening a pipe for reading waits until somebody opens it for writing. Nobody does here,
        // so a tool that opened its settings before checking their type would hang, not fail.
        ASSERT_EQ(std::system(("mkfifo '" + dir_ + "/fifo.ini'").c_str()), 0);
    }
    const Case cases[] = {
        {"a folder", "folder.ini", "", notRegular, false, false},
        {"a pipe", "fifo.ini", "", notRegular, true, false},
        {"the null device", "NUL", "", notRegular, false, true},
        {"the console", "CON", "", notRegular, false, true},
        {"a serial port, with an extension", "com1.ini", "", notRegular, false, true},
        {"an image path of 260 characters", "upgrade.ini", "[MAIN]\nFILEPATH=" + fits + "x\n",
         "Error: The MAIN image path does not fit in 259 characters.\n", false, false},
        {"an image path of 300 characters", "upgrade.ini",
         "[TABLE]\nFILEPATH=" + fits + std::string(41, 'x') + "\n",
         "Error: The TABLE image path does not fit in 259 characters.\n", false, false},
    };
    for (const Case& c : cases) {
        // The device names mean something on Windows only, where com1.ini is still the serial port
        // in spite of its extension; elsewhere they would be ordinary missing files.
        if ((c.posixOnly && IsTwinRun()) || (c.windowsOnly && !IsTwinRun())) continue;
        Settings(c.settings);
        std::filesystem::remove(dir_ + "/journal.txt");
        EXPECT_EQ(Run(c.args), c.out) << c.what;
        EXPECT_EQ(ReadFile(dir_ + "/journal.txt"), "") << c.what;
    }
    // 259 characters fit, and the image is sent.
    Settings("[MAIN]\nFILEPATH=" + fits + "\n[TIME]\nDISP_WAIT_TIME=0\n");
    EXPECT_NE(Run().find(Announce(kMain, fits)), std::string::npos);
    EXPECT_EQ(Received(kSerial1Hex, "MAIN"), ReadFile(dir_ + "/main.fw"));
}

TEST_F(EndToEnd, APipeAsAnImageDoesNotBlockStartUp) {
    if (IsTwinRun()) GTEST_SKIP() << "a POSIX pipe";
    // With no writer at the other end, opening this pipe to measure it would block, so the tool
    // must learn the type without opening it.
    ASSERT_EQ(std::system(("mkfifo '" + dir_ + "/usb.fw'").c_str()), 0);
    Settings("[USB]\nFILEPATH=usb.fw\n");
    EXPECT_EQ(Run(), Banner() + "USB program file size error.\n" +
                         Unreadable(kUsb, dir_ + "/usb.fw", "not a regular file"));
    EXPECT_EQ(Calls(), "");  // no library call
}

// A printer library whose PrnOpen loads a companion DLL by its bare name, as the maker's may:
// a companion planted in the working directory must not be the one loaded.
TEST_F(EndToEnd, ACompanionOfTheLibraryIsNeverLoadedFromTheWorkingDirectory) {
    // The two libraries are built outside the test and passed in by path; if either is missing the
    // test is skipped.
    const char* library = getenv("QX40E2E_COMPANION_LIBRARY");
    const char* companion = getenv("QX40E2E_COMPANION");
    if (!IsTwinRun() || library == nullptr || companion == nullptr) {
        GTEST_SKIP() << "Windows builds under Wine only";
    }
    Settings("[TIME]\nDISP_WAIT_TIME=0\n");
    const std::string header = Banner() + FileList("None", "None", "None", "None");
    // The companion, wherever it is loaded from, leaves a mark in the working directory.
    const std::string mark = dir_ + "/companion-loaded.txt";
    const std::string tool = ToolAlone(dir_ + "/tool", library);
    std::filesystem::copy_file(companion, dir_ + "/qx40companion.dll");
    // PrnOpen fails with "not found" (1008) when the companion was not found.
    EXPECT_EQ(Run("upgrade.ini", tool),
              header + ErrorLine("Printer with selected number is not found", 1008));
    // This must be checked before the companion is copied beside the tool: the second run leaves
    // the mark in the same place, and the last check relies on it having been absent until then.
    EXPECT_FALSE(std::filesystem::exists(mark));
    // Beside the program it is found, and answers "Cannot open the USB port" (1004).
    std::filesystem::copy_file(companion, dir_ + "/tool/qx40companion.dll");
    EXPECT_EQ(Run("upgrade.ini", tool), header + ErrorLine("Cannot open the USB port", 1004));
    EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
