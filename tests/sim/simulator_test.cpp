// The simulated printer library: its state machine, scenario controls, journal and saved images.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile_reader.h"
#include "printerlib/printer_library.h"
#include "simulator/sim_names.h"
#include "simulator/sim_state.h"
#include "support/case_names.h"
#include "support/test_files.h"

// Start calls this last, once the environment is set: the tests then find the named scenario, or
// the built-in fleet, in Sim(), with nothing left of the scenario before it.
extern "C" void QX40SimReset(void);
// The tests below expect 0 for a scenario named by QX40SIM_SCENARIO, 1 for a kit marked with KIT=1
// and 3 for the built-in fleet.
extern "C" int QX40SimRehearsal(void);

namespace {

// The codes the library knows the kinds by.
enum { kCodeDsp = 0, kCodeMain = 1, kCodeTable = 2, kCodeUsb = 6 };

// A fresh simulator on `scenario` (null: the built-in fleet), journalling into the test's folder.
class SimulatorTest : public ::testing::Test {
protected:
    // May be called more than once in a test; each call points the journal and the saved images at
    // dir_ again. The files and variables must be in place before QX40SimReset, so that the reset
    // finds the new scenario and not the one before.
    void Start(const char* scenario) {
        dir_ = MakeTestDir("sim");
        journal_ = dir_ + "/journal.txt";
        SetEnvironment("QX40SIM_JOURNAL", journal_.c_str());
        SetEnvironment("QX40SIM_RECEIVED", dir_.c_str());
        if (scenario != nullptr) {
            WriteFile(dir_ + "/scenario.ini", scenario);
            SetEnvironment("QX40SIM_SCENARIO", (dir_ + "/scenario.ini").c_str());
        } else {
            // Needed when an earlier Start of the same test named a scenario: without it the
            // built-in fleet would not be reached.
            SetEnvironment("QX40SIM_SCENARIO", nullptr);
        }
        QX40SimReset();
    }
    // The variables belong to the whole process, so a test that left them set would hand its
    // scenario and folder to the next one. The simulator itself is not reset here; the next Start
    // does that.
    void TearDown() override {
        SetEnvironment("QX40SIM_SCENARIO", nullptr);
        SetEnvironment("QX40SIM_JOURNAL", nullptr);
        SetEnvironment("QX40SIM_RECEIVED", nullptr);
    }
    // Reads the file afresh at each call, so it shows what has been journalled up to that moment.
    std::string Journal() const { return ReadFile(journal_); }

    // Opens, lists and selects printer `position` by its serial.
    void OpenAndSelect(int position) {
        // The library stays open with the printer selected. A test that wants another printer has
        // to call PrnClose first, since a second PrnOpen is refused with code 1500. The method
        // returns void because the ASSERT macros leave it with a plain return.
        uint16_t code = 0;
        ASSERT_EQ(PrnOpen(-1, &code), 1);
        uint8_t list[kSerialListSize] = {};
        // The count must be greater than `position`, which starts at 0: position 1 needs at least
        // two printers, or the entry read below would be one the list never filled.
        ASSERT_GT(PrnGetPrinterList(list), position);
        // Serials lie end to end, 8 bytes each and without terminators, so position 1 starts at
        // byte 8.
        ASSERT_NE(PrnSelectBySerial(list + 8 * position, &code), nullptr);
    }

    // The folder of the latest Start: scenario.ini, journal.txt and the saved images all lie in
    // it.
    std::string dir_;
    std::string journal_;
};

// Pins down what a user without any scenario sees: the serials, the engine information and the
// delay of a status query.
TEST_F(SimulatorTest, BuiltInFleetHasTwoBelievablePrinters) {
    Start(nullptr);
    uint16_t code = 0;
    ASSERT_EQ(PrnOpen(-1, &code), 1);
    uint8_t list[kSerialListSize];
    // The filler makes a write past the entries visible: two serials of 8 bytes end at byte 15, so
    // byte 16 must still be 0xEE.
    memset(list, 0xEE, sizeof list);
    EXPECT_EQ(PrnGetPrinterList(list), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 16), "QX421001QX421002");
    EXPECT_EQ(list[16], 0xEE);  // nothing written past the entries
    ASSERT_NE(PrnSelectBySerial(list, &code), nullptr);
    uint8_t record[kEngineInfoLength];
    // Goes in as the capacity of `record` and comes back as the length the library tells, so it
    // has to be set again before each query.
    uint32_t length = kEngineInfoLength;
    ASSERT_EQ(PrnGetInfo(PINFTAG_ENGID, record, &length), 1);
    EXPECT_EQ(length, 267u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 39), 8), "QX40MAIN");
    // Every byte outside the four blocks is noise that is never zero.
    for (int i = 0; i < kEngineInfoLength; ++i) {
        // Each block is 36 bytes long: 39 to 74 for MAIN, 115 to 150 for DSP, 191 to 226 for USB
        // and 229 to 264 for TABLE. Code that reads beside a block therefore meets noise and not a
        // zero that could pass for an empty field.
        const bool inBlock = (i >= 39 && i < 75) || (i >= 115 && i < 151) ||
                             (i >= 191 && i < 227) || (i >= 229 && i < 265);
        if (!inBlock) {
            EXPECT_NE(record[i], 0) << i;
        }
    }
    EXPECT_EQ(PrnClose(), 1);
    // Only the built-in fleet has this delay; a scenario that does not set STATUS_DELAY_MS gets 0,
    // as the last test shows.
    EXPECT_EQ(Sim().statusDelayMs, 5u);
}

// Every fleet but a scenario that QX40SIM_SCENARIO names is said to be simulated: the kit's,
// which remembers, and the built-in one, wherever the library lies.
TEST_F(SimulatorTest, SaysWhetherItsPrintersAreARehearsal) {
    Start("[FLEET]\nCOUNT=1\n");
    EXPECT_EQ(QX40SimRehearsal(), 0);
    Start(nullptr);
    EXPECT_EQ(QX40SimRehearsal(), 3);
    const std::string kit = dir_ + "/kit/";
    // The unmarked file comes first on purpose: the marked one leaves printers.state in the same
    // folder, where the check that there is none could find it. The unmarked file counts as the
    // built-in fleet, hence 3.
    for (const auto& c : {std::make_pair("[FLEET]\nCOUNT=1\n", 3),
                          std::make_pair("[REHEARSAL]\nKIT=1\n[FLEET]\nCOUNT=1\n", 1)}) {
        std::filesystem::create_directories(kit);
        WriteFile(kit + "rehearsal.ini", c.first);
        // Loads straight from the folder, past the environment. The folder is given with its
        // closing slash, as file names are put directly behind it.
        SimLoadScenarioFrom(&Sim(), kit);
        EXPECT_EQ(QX40SimRehearsal(), c.second) << c.first;
        EXPECT_EQ(std::filesystem::exists(kit + "printers.state"), c.second == 1) << c.first;
    }
}

// Each call that comes too early is refused without upsetting the state: after the failed close
// and send the library still opens, and after the second open it is still open, so the later calls
// fail for want of a printer or a download and not for want of an open library.
TEST_F(SimulatorTest, CallsOutOfOrderFailWithACodeAndAreJournalled) {
    Start("[FLEET]\nCOUNT=1\n");
    uint16_t code = 0;
    uint32_t count = 10;
    uint8_t data[10] = {};
    EXPECT_EQ(PrnClose(), 0);
    EXPECT_EQ(PrnSendData(data, &count, &code), 0);
    EXPECT_EQ(code, 3201);
    ASSERT_EQ(PrnOpen(-1, &code), 1);
    EXPECT_EQ(PrnOpen(-1, &code), 0);
    EXPECT_EQ(code, 1500);
    EXPECT_EQ(PrnStartDownload(1, 0, 10, &code), 0);
    EXPECT_EQ(code, 1006);
    EXPECT_EQ(PrnEndDownload(&code), 0);
    EXPECT_EQ(code, 3201);
    uint16_t status = 77;
    EXPECT_EQ(PrnGetStatus(&status), 0);
    // Numbers count from 0, so with one printer only number 0 exists. Success answers the number
    // asked for; here 2 comes back for 1, which tells the caller that the selection failed.
    EXPECT_EQ(PrnSelectByNumber(1, &code), 2);  // no second printer
    EXPECT_EQ(code, 1008);
    // The whole journal is compared, so the eight calls must give exactly eight lines in call
    // order, successes included. The last line has no "out of order" note: the call came at a
    // proper time and merely named a printer that is not there.
    EXPECT_EQ(Journal(),
              "PrnClose -> 0 [out of order: not open]\n"
              "PrnSendData offered=10 -> 0 code=3201 [out of order: no download running]\n"
              "PrnOpen selector=-1 -> 1\n"
              "PrnOpen selector=-1 -> 0 code=1500 [out of order: already open]\n"
              "PrnStartDownload kind=1 reset=0 size=10 -> 0 code=1006 [out of order: no printer "
              "selected]\n"
              "PrnEndDownload -> 0 code=3201 [out of order: no download running]\n"
              "PrnGetStatus -> 0 [out of order: no printer selected]\n"
              "PrnSelectByNumber number=1 -> 2 code=1008\n");
}

// The library keeps the place in the image itself. The caller passes the same start address each
// time, and the simulator reads from there plus what it has taken so far; the saved file equals
// the image only if that holds.
TEST_F(SimulatorTest, SendsCarryOnWhereTheLastStoppedAndNeverPastTheSize) {
    Start("[FLEET]\nCOUNT=1\nSEND_MAX=1000\n");
    OpenAndSelect(0);
    const std::vector<uint8_t> image = PatternBytes(2500, 11);
    uint16_t code = 0;
    ASSERT_EQ(PrnStartDownload(kCodeMain, 1, 2500, &code), 1);
    std::vector<uint32_t> taken;
    for (int i = 0; i < 3; ++i) {
        // Set again in each round because the call overwrites it with what it took. The vector
        // holds only 2500 bytes, so the size given to PrnStartDownload is what bounds the reading.
        uint32_t count = 4096;  // more than the image: the library must not read past its size
        ASSERT_EQ(PrnSendData(image.data(), &count, &code), 1);
        taken.push_back(count);
    }
    // SEND_MAX caps a send at 1000 bytes: 2500 - 1000 - 1000 leaves 500 for the third.
    EXPECT_EQ(taken, (std::vector<uint32_t>{1000, 1000, 500}));
    uint32_t count = 1;
    EXPECT_EQ(PrnSendData(image.data(), &count, &code), 0);  // nothing left to take
    ASSERT_EQ(PrnEndDownload(&code), 1);
    EXPECT_EQ(PrnClose(), 1);
    // A saved image is named after the printer's serial in hex and the kind, so images of several
    // printers or kinds do not overwrite each other.
    const std::string saved =
        ReadFile(dir_ + "/" + SimSerialHex(Sim().printers[0].serial) + "-MAIN.bin");
    EXPECT_EQ(saved, std::string(image.begin(), image.end()));
    EXPECT_EQ(Sim().printers[0].flashSize[1], 2500u);
}

// Both printers run through the same download, one with the fleet's BUSY_COUNT and one with a
// STATUS list of its own. The engine information must afterwards show what the image's trailer
// says.
TEST_F(SimulatorTest, AfterADownloadTheStatusSequenceIsToldAndTheBlockRewritten) {
    Start("[FLEET]\nCOUNT=2\nBUSY_COUNT=3\n[PRINTER2]\nSTATUS=2100,2000\n");
    for (int position : {0, 1}) {
        OpenAndSelect(position);
        uint16_t status = 99;
        ASSERT_EQ(PrnGetStatus(&status), 1);
        EXPECT_EQ(status, 0);  // nothing to rewrite yet
        const std::vector<uint8_t> image =
            ImageWithTrailer(300, 12, "NEWMAIN1", "MAIN BOARD", "2026/12/18", 4, 2);
        uint16_t code = 0;
        ASSERT_EQ(PrnStartDownload(kCodeMain, 0, 300, &code), 1);
        uint32_t count = 300;
        ASSERT_EQ(PrnSendData(image.data(), &count, &code), 1);
        ASSERT_EQ(PrnEndDownload(&code), 1);
        std::vector<uint16_t> told;
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(PrnGetStatus(&status), 1);
            told.push_back(status);
        }
        // BUSY_COUNT=3 gives 2100 three times and then 0 for good. The second printer's list
        // 2100,2000 is told in order, and its last value is repeated for as long as the tool asks,
        // so that printer never reaches 0.
        const std::vector<uint16_t> expected =
            position == 0 ? std::vector<uint16_t>{2100, 2100, 2100, 0, 0}
                          : std::vector<uint16_t>{2100, 2000, 2000, 2000, 2000};
        EXPECT_EQ(told, expected);
        uint8_t record[kEngineInfoLength];
        uint32_t length = kEngineInfoLength;
        ASSERT_EQ(PrnGetInfo(PINFTAG_ENGID, record, &length), 1);
        // Eight bytes of name, sixteen of type padded with zeros and ten of date make 34. The
        // explicit length is needed because a string built from the literal alone would stop at
        // its first zero. The two version bytes follow at offsets 34 and 35.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 39), 34),
                  std::string("NEWMAIN1MAIN BOARD\0\0\0\0\0\0"
                              "2026/12/18",
                              34));
        EXPECT_EQ(record[39 + 34], 4);
        EXPECT_EQ(record[39 + 35], 2);
        // Without this the OpenAndSelect of the next round would fail, as the library would still
        // be open.
        EXPECT_EQ(PrnClose(), 1);
    }
}

// Two ways a block gets its new content: from a trailer, which for USB is looked for at the front
// of what was sent, and from the bytes' sum when an image has no trailer.
TEST_F(SimulatorTest, UsbTrailerIsFoundInTheRearrangedImageAndPlainImagesGiveAChecksum) {
    Start("[FLEET]\nCOUNT=1\n");
    OpenAndSelect(0);
    const std::vector<uint8_t> file =
        ImageWithTrailer(5000, 13, "USBNEW", "USB PART", "2026/01/01", 9, 8);
    // Moves the last 64 bytes of the file, where the trailer lies, to the front and lets the rest
    // follow; the length stays 5000.
    std::vector<uint8_t> sent(file.end() - 64, file.end());
    sent.insert(sent.end(), file.begin(), file.end() - 64);
    uint16_t code = 0;
    ASSERT_EQ(PrnStartDownload(kCodeUsb, 0, 5000, &code), 1);
    // Adds up what each call took and not what was offered. With nothing to cap a send, 4096 bytes
    // go first and the remaining 904 second.
    for (uint32_t total = 0; total < 5000;) {
        uint32_t count = 4096;
        ASSERT_EQ(PrnSendData(sent.data(), &count, &code), 1);
        total += count;
    }
    ASSERT_EQ(PrnEndDownload(&code), 1);
    const std::vector<uint8_t> plain = {1, 2, 3, 0xFF};  // first bytes summing to 0x0105
    // The printer stays selected after a finished download, so a second kind can follow without
    // another open.
    ASSERT_EQ(PrnStartDownload(kCodeTable, 0, 4, &code), 1);
    uint32_t count = 4;
    ASSERT_EQ(PrnSendData(plain.data(), &count, &code), 1);
    ASSERT_EQ(PrnEndDownload(&code), 1);
    const uint8_t* info = Sim().printers[0].info;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 191), 6), "USBNEW");
    EXPECT_EQ(info[191 + 34], 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 229), 7), "QX40TBL");
    // The sum 1 + 2 + 3 + 255 is 261, or 0x0105: its high byte becomes the first version byte and
    // its low byte the second.
    EXPECT_EQ(info[229 + 34], 0x01);
    EXPECT_EQ(info[229 + 35], 0x05);
    EXPECT_EQ(PrnClose(), 1);
}

// Serials are 8 raw bytes: one may hold a zero in the middle, and a short one is filled up with
// zeros. The fleet is larger than the list, so the count and the bytes written part ways.
TEST_F(SimulatorTest, SerialsAnyBytesAndMoreThanTheListHolds) {
    Start("[FLEET]\nCOUNT=200\n[PRINTER1]\nSERIAL_HEX=5158003430303031\n[PRINTER2]\nSERIAL=AB\n");
    uint16_t code = 0;
    ASSERT_EQ(PrnOpen(-1, &code), 1);
    // The 16 spare bytes keep an overrun inside this array, where the filler shows it.
    uint8_t list[kSerialListSize + 16];
    memset(list, 0xEE, sizeof list);
    // The answer is the size of the fleet, although 1024 bytes hold only 128 serials of 8 bytes. A
    // caller must not use the count as the number of entries it can read.
    EXPECT_EQ(PrnGetPrinterList(list), 200);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 16), std::string("QX\0"
                                                                          "40001AB\0\0\0\0\0\0",
                                                                          16));
    EXPECT_EQ(list[kSerialListSize], 0xEE);  // never past 1024 bytes
    const uint8_t* answer = PrnSelectBySerial(list, &code);
    ASSERT_NE(answer, nullptr);
    // Compared by memory and not as text, because the first serial has a zero as its third byte.
    EXPECT_EQ(memcmp(answer, list, 8), 0);
    // The last of 200 printers, counting from 0. It can be selected by number even though its
    // serial did not fit in the list.
    EXPECT_EQ(PrnSelectByNumber(199, &code), 199);
    EXPECT_EQ(PrnClose(), 1);
}

struct FaultCase {
    // Names the case, both in the test's name through NameFromWhat and in failure messages.
    const char* what;
    const char* fault;  // the FAULT1 section's keys
    // Searched for as a piece of the journal. It may span two lines: "open fails" starts with the
    // PrnClose line to show that the second open failed, not the first.
    const char* journalLine;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

// Takes Start, Journal and the clean-up from SimulatorTest and adds the case as a parameter.
class SimulatorFaultTest : public SimulatorTest, public ::testing::WithParamInterface<FaultCase> {};

// Runs a fixed sequence of calls, each once, and finds the fault's line in the journal.
TEST_P(SimulatorFaultTest, HitsTheKthCall) {
    const FaultCase& c = GetParam();
    // FAULT1 stands last so that the case's keys fall into it. A case without AT hits the first
    // matching call.
    Start((std::string("[FLEET]\nCOUNT=2\nBUSY_COUNT=0\n[FAULT1]\n") + c.fault).c_str());
    uint16_t code = 0;
    uint8_t list[kSerialListSize] = {};
    const std::vector<uint8_t> image = PatternBytes(100, 14);
    // The answers are left unchecked from here on, because a fault in one call can make later ones
    // fail too; only the journal counts. The order matters to the case with OP=ANY and AT=5: open,
    // list, select by number and select by serial are calls one to four, so the fault falls on
    // PrnStartDownload.
    PrnOpen(-1, &code);
    PrnGetPrinterList(list);
    PrnSelectByNumber(1, &code);
    PrnSelectBySerial(list, &code);
    PrnStartDownload(kCodeDsp, 0, 100, &code);
    uint32_t count = 100;
    PrnSendData(image.data(), &count, &code);
    PrnEndDownload(&code);
    uint16_t status = 0;
    PrnGetStatus(&status);
    uint8_t record[kEngineInfoLength];
    uint32_t length = kEngineInfoLength;
    PrnGetInfo(PINFTAG_ENGID, record, &length);
    PrnClose();
    // This second open is there for the case with AT=2, which lets the first one succeed.
    PrnOpen(-1, &code);
    EXPECT_NE(Journal().find(c.journalLine), std::string::npos) << c.what << "\n" << Journal();
}

// Without an ACTION the call fails; the named actions alter the answer instead, such as TAKE with
// VALUE=0, where a send reports success but no bytes taken. Serials are journalled in hex:
// 4f54484552303031 is OTHER001.
INSTANTIATE_TEST_SUITE_P(
    Controls, SimulatorFaultTest,
    ::testing::Values(
        FaultCase{"open fails", "OP=PrnOpen\nAT=2\nCODE=1004\n",
                  "PrnClose -> 1\nPrnOpen selector=-1 -> 0 code=1004 [fault]\n"},
        FaultCase{"list answers a count", "OP=PrnGetPrinterList\nACTION=COUNT\nVALUE=300\n",
                  "PrnGetPrinterList -> 300 [fault]\n"},
        FaultCase{"list fails", "OP=PrnGetPrinterList\n", "PrnGetPrinterList -> 0 [fault]\n"},
        FaultCase{"another number", "OP=PrnSelectByNumber\nACTION=NUMBER\nVALUE=5\nCODE=1008\n",
                  "PrnSelectByNumber number=1 -> 5 code=1008 [fault]\n"},
        FaultCase{"another serial",
                  "OP=PrnSelectBySerial\nACTION=SERIAL\nSERIAL=OTHER001\nCODE=2000\n",
                  "PrnSelectBySerial serial=5158343231303031 -> 4f54484552303031 code=2000 "
                  "[fault]\n"},
        FaultCase{"no address", "OP=PrnSelectBySerial\nACTION=NULL\nCODE=2600\n",
                  "PrnSelectBySerial serial=5158343231303031 -> null code=2600 [fault]\n"},
        FaultCase{"start fails", "OP=PrnStartDownload\nCODE=3200\n",
                  "PrnStartDownload kind=0 reset=0 size=100 -> 0 code=3200 [fault]\n"},
        FaultCase{"send fails", "OP=PrnSendData\nCODE=2600\n",
                  "PrnSendData offered=100 -> 0 code=2600 [fault]\n"},
        FaultCase{"send claims", "OP=PrnSendData\nACTION=TAKE\nVALUE=0\n",
                  "PrnSendData offered=100 -> 1 taken=0 total=0 [fault]\n"},
        FaultCase{"end fails", "OP=PrnEndDownload\nCODE=3201\n",
                  "PrnEndDownload -> 0 received=100/100 [fault]\n"},
        FaultCase{"status answers", "OP=PrnGetStatus\nACTION=STATUS\nVALUE=2504\n",
                  "PrnGetStatus -> 1 status=2504 [fault]\n"},
        FaultCase{"status fails", "OP=PrnGetStatus\n", "PrnGetStatus -> 0 [fault]\n"},
        FaultCase{"information fails", "OP=PrnGetInfo\n",
                  "PrnGetInfo tag=3 capacity=267 -> 0 [fault]\n"},
        FaultCase{"close fails", "OP=PrnClose\n", "PrnClose -> 0 [fault]\n"},
        FaultCase{"k-th call of all", "OP=ANY\nAT=5\nCODE=1006\n",
                  "PrnStartDownload kind=0 reset=0 size=100 -> 0 code=1006 [fault]\n"}),
    NameFromWhat());

// INFO_LENGTH changes only the length that is told, while INFO_FAIL in a printer's own section
// makes that one printer's query fail and leaves the first printer's alone.
TEST_F(SimulatorTest, InformationFailureLengthAndCapacity) {
    Start("[FLEET]\nCOUNT=2\nINFO_LENGTH=100\n[PRINTER2]\nINFO_FAIL=1\n");
    OpenAndSelect(0);
    uint8_t record[kEngineInfoLength + 8];
    memset(record, 0xEE, sizeof record);
    uint32_t length = 50;  // a small capacity is never overrun
    ASSERT_EQ(PrnGetInfo(PINFTAG_ENGID, record, &length), 1);
    EXPECT_EQ(record[50], 0xEE);
    // The call before wrote its answer into `length`, so the full capacity has to be given again.
    length = kEngineInfoLength;
    ASSERT_EQ(PrnGetInfo(PINFTAG_ENGID, record, &length), 1);
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(record[kEngineInfoLength], 0xEE);
    // Only the tag PINFTAG_ENGID is answered; another one is refused.
    EXPECT_EQ(PrnGetInfo(7, record, &length), 0);
    PrnClose();
    OpenAndSelect(1);
    length = kEngineInfoLength;
    EXPECT_EQ(PrnGetInfo(PINFTAG_ENGID, record, &length), 0);
    PrnClose();
}

// INFO_FILL: the query writes only the record's first bytes, and tells the length all the same.
TEST_F(SimulatorTest, InformationFillWritesOnlyTheFirstBytes) {
    // 47 is 39 + 8, so the filling stops right after the name in the MAIN block. The second
    // printer's own INFO_FILL=0 takes the place of the fleet's value, and nothing at all is
    // written.
    Start("[FLEET]\nCOUNT=2\nINFO_FILL=47\n[PRINTER2]\nINFO_FILL=0\n");
    const std::string untouched(kEngineInfoLength, '\xEE');
    for (int position : {0, 1}) {
        OpenAndSelect(position);
        uint8_t record[kEngineInfoLength];
        memset(record, 0xEE, sizeof record);
        uint32_t length = kEngineInfoLength;
        ASSERT_EQ(PrnGetInfo(PINFTAG_ENGID, record, &length), 1);
        // The full length is told for both printers, so a caller cannot learn from it how much was
        // filled.
        EXPECT_EQ(length, 267u);
        const std::string got(reinterpret_cast<char*>(record), sizeof record);
        if (position == 0) {
            EXPECT_EQ(got.substr(39, 8), "QX40MAIN");
            EXPECT_EQ(got.substr(47), untouched.substr(47));
        } else {
            EXPECT_EQ(got, untouched);
        }
        PrnClose();
    }
}

// Keys that are given replace single fields of a block, and what is not mentioned keeps its
// built-in content. The blocks are read from Sim() before any library call, so loading the
// scenario is enough to fill them.
TEST_F(SimulatorTest, ScenarioGivesTheProgramBlocksBeforeTheUpgrade) {
    Start(
        "[FLEET]\nCOUNT=1\n[PRINTER1]\nDSP_NAME=OLDDSP\nDSP_TYPE=\"  DSP  \"\n"
        "DSP_DATE=2020/02/02\nDSP_VERSION=0a.0b\nTABLE_NAME=\n");
    const uint8_t* info = Sim().printers[0].info;
    // The quotes in the scenario keep the spaces around DSP: seven characters, then nine zeros to
    // fill the sixteen of the type. The version 0a.0b is read as hex and becomes the bytes 0x0a
    // and 0x0b.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 115), 36),
              std::string("OLDDSP\0\0  DSP  \0\0\0\0\0\0\0\0\0"
                          "2020/02/02\x0a\x0b",
                          36));
    // TABLE_NAME= with nothing after it clears the name, unlike a missing key, which would leave
    // the built-in one.
    EXPECT_EQ(info[229], 0);  // an empty name
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 39), 8), "QX40MAIN");
}

// REMOVE and REPLACE both count places in the fleet as it was at first: place 1 goes, and place 3
// gets the new serial although it is listed second by then.
TEST_F(SimulatorTest, ThePrinterListChangesAfterTheKthListCall) {
    Start("[FLEET]\nCOUNT=3\n[LIST]\nCHANGE_AFTER=1\nREMOVE=1\nREPLACE=3\nSERIAL=NEWPRN03\n");
    uint16_t code = 0;
    ASSERT_EQ(PrnOpen(-1, &code), 1);
    uint8_t list[kSerialListSize] = {};
    EXPECT_EQ(PrnGetPrinterList(list), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 24), "QX421001QX421002QX421003");
    EXPECT_EQ(PrnGetPrinterList(list), 2);
    // Only the first 16 bytes are looked at, since the answer of 2 makes just those two entries
    // valid.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 16), "QX421002NEWPRN03");
    PrnClose();
}

// A printer that restarts leaves the list and comes back, at the place ORDER gives it.
TEST_F(SimulatorTest, APrinterThatLeftComesBackAfterTheKthListCall) {
    // ORDER=3,1 puts the third printer first and the first one next, with those it does not name
    // behind them. The second call still lacks printer 1 and gives 3, 2; RETURN_AFTER=2 brings it
    // back at the third call, which gives 3, 1, 2.
    Start("[FLEET]\nCOUNT=3\n[LIST]\nCHANGE_AFTER=1\nREMOVE=1\nORDER=3,1\nRETURN_AFTER=2\n");
    uint16_t code = 0;
    ASSERT_EQ(PrnOpen(-1, &code), 1);
    uint8_t list[kSerialListSize] = {};
    EXPECT_EQ(PrnGetPrinterList(list), 3);
    EXPECT_EQ(PrnGetPrinterList(list), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 16), "QX421003QX421002");
    EXPECT_EQ(PrnGetPrinterList(list), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list), 24), "QX421003QX421001QX421002");
    PrnClose();
}

// The simulator's files are judged by the tool's rules: every name it does not read stops the
// rehearsal, with the name it is a near miss of (one change from a name of under six characters,
// two from a longer one, letter case aside); notes are left alone.
TEST(SimulatorNames, EveryNameTheSimulatorDoesNotReadIsRefused) {
    struct Case {
        const char* what;
        std::string text;
        std::string refusal;  // after "The rehearsal file F", or empty when accepted
    };
    // Sixty-four hex digits, the length the judge demands of an [IMAGES] key.
    const std::string digest(64, 'a');
    // The length that sets the allowance is the real name's: CODEXX has six letters, but CODE has
    // four and allows one change, so nothing is suggested. Two swapped neighbours count as one
    // change, which is why KTI still finds KIT. A number out of range is led to the nearest one
    // allowed: FAULT65 to FAULT64, PRINTER0 to PRINTER1.
    const Case cases[] = {
        {"every section and key, in any letter case, notes anywhere",
         "; a note\n# another\n[fleet]\nCount=3\nLINK_KBPS=9\n; STATSU=1\n[PRINTER1]\n"
         "STATUS=0\nTABLE_VERSION=01.00\n[Printer12]\nSERIAL_HEX=00\n[FAULT64]\nOP=ANY\n"
         "[LIST]\nORDER=2,1\n[IMAGES]\n" +
             digest + "=MAIN 01.00\n" + std::string(64, 'F') + "\n[REHEARSAL]\nKIT=1\n",
         ""},
        {"a key mistyped", "[PRINTER1]\nSTATSU=3105\n",
         " names STATSU in [PRINTER1], which is not a setting; did you mean STATUS?"},
        {"a key two changes from a long one", "[LIST]\nCHANGE_AFTER=1\nRETRN_AFTR=2\n",
         " names RETRN_AFTR in [LIST], which is not a setting; did you mean RETURN_AFTER?"},
        {"one change from a short key", "[FAULT1]\nOPP=PrnOpen\n",
         " names OPP in [FAULT1], which is not a setting; did you mean OP?"},
        {"two changes from a short key are too many", "[FAULT1]\nCODEXX=2600\n",
         " names CODEXX in [FAULT1], which is not a setting."},
        {"a key near nothing", "[FLEET]\nCOLOUR=red\n",
         " names COLOUR in [FLEET], which is not a setting."},
        {"a key of another section", "[FLEET]\nSERIAL=QX4A0117\n",
         " names SERIAL in [FLEET], which is not a setting."},
        {"a key before any section", "COUNT=3\n[FLEET]\n",
         " names COUNT before any section, which is not a setting."},
        {"a section mistyped", "[PRINTR1]\nSTATUS=3105\n",
         " names [PRINTR1], which is not a section; did you mean [PRINTER1]?"},
        {"a numbered section without its number", "[FAULT]\nOP=PrnOpen\n",
         " names [FAULT], which is not a section; did you mean [FAULT1]?"},
        {"a number written as the simulator never does", "[PRINTER02]\n",
         " names [PRINTER02], which is not a section; did you mean [PRINTER2]?"},
        {"a number out of range", "[FAULT65]\n",
         " names [FAULT65], which is not a section; did you mean [FAULT64]?"},
        {"no printer 0", "[PRINTER0]\n",
         " names [PRINTER0], which is not a section; did you mean [PRINTER1]?"},
        {"a section near nothing", "[NOTES]\nWHO=me\n", " names [NOTES], which is not a section."},
        {"a short digest", "[IMAGES]\n3a7bd3e2=MAIN 03.02\n",
         " has the digest 3a7bd3e2 in [IMAGES], which is not 64 hex digits."},
        {"a digest with a letter that is no hex digit",
         "[IMAGES]\n" + digest.substr(1) + "g=DSP 01.00\n",
         " has the digest " + digest.substr(0, 40) +
             "... in [IMAGES], which is not 64 hex digits."},
        {"image values in any letter case, spaces between",
         "[IMAGES]\n" + digest + "=table   0A.ff\n" + std::string(64, 'b') + "=Usb 01.00\n", ""},
        {"an image value with a mistyped kind", "[IMAGES]\n" + digest + "=MIAN 03.10\n",
         " gives MIAN 03.10 in [IMAGES]; a value is a kind and a version, such as MAIN 03.10."},
        {"an image value without its version", "[IMAGES]\n" + digest + "=MAIN\n",
         " gives MAIN in [IMAGES]; a value is a kind and a version, such as MAIN 03.10."},
        {"an image value without its kind", "[IMAGES]\n" + digest + "=03.10\n",
         " gives 03.10 in [IMAGES]; a value is a kind and a version, such as MAIN 03.10."},
        {"an image version that is not hh.hh", "[IMAGES]\n" + digest + "=MAIN 3.1\n",
         " gives MAIN 3.1 in [IMAGES]; a value is a kind and a version, such as MAIN 03.10."},
        {"an image version with a letter that is no hex digit",
         "[IMAGES]\n" + digest + "=DSP 01.0g\n",
         " gives DSP 01.0g in [IMAGES]; a value is a kind and a version, such as MAIN 03.10."},
        {"an image version with more after it", "[IMAGES]\n" + digest + "=DSP 01.00 new\n",
         " gives DSP 01.00 new in [IMAGES]; a value is a kind and a version, such as MAIN "
         "03.10."},
        {"the kit's marker mistyped", "[REHERSAL]\nKIT=1\n",
         " names [REHERSAL], which is not a section; did you mean [REHEARSAL]?"},
        {"the kit's key mistyped", "[REHEARSAL]\nKTI=1\n",
         " names KTI in [REHEARSAL], which is not a setting; did you mean KIT?"},
        {"only the first name at fault", "[FLEET]\nCOUNTT=2\n[PRINTR1]\n",
         " names COUNTT in [FLEET], which is not a setting; did you mean COUNT?"},
    };
    const std::string path = MakeTestDir("sim-names") + "/faults.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.text);
        std::vector<ProfileLine> lines;
        ASSERT_TRUE(ProfileReadLines(path.c_str(), &lines));
        std::string refusal;
        // "F" stands in for the file's name, which keeps the test's folder out of the expected
        // texts.
        const bool accepted = SimJudgeNames(lines, "F", &refusal);
        EXPECT_EQ(accepted, c.refusal.empty());
        // The refusal's text is compared only for a refused file; what an accepted one leaves in
        // it does not matter here.
        EXPECT_EQ(accepted ? "" : refusal,
                  c.refusal.empty() ? "" : "The rehearsal file F" + c.refusal);
    }
}

// A kit's rehearsal.ini is read only when it is marked, so a mistyped marker would give the
// built-in fleet without a word: a file that tries to mark itself and mistypes it is told apart
// from one that does not try.
TEST(SimulatorNames, AMistypedKitMarkIsFound) {
    // Only the mark itself is judged. An unknown key in [REHEARSAL] counts even beside a proper
    // KIT=1, while KIT=0 is spelled correctly and does not. Mistakes in other sections, such as
    // COUNTT or [PRINTR1], and names inside notes are passed over.
    const struct {
        const char* text;
        bool mistyped;
    } cases[] = {
        {"[REHERSAL]\nKIT=1\n", true},
        {"[rehearsl]\nKIT=1\n", true},
        {"[FLEET]\nCOUNT=2\n[REHEARSAL]\nKTI=1\n", true},
        {"[REHEARSAL]\n; the kit\nKIT=1\nMARK=1\n", true},
        {"[REHEARSAL]\nKIT=1\n", false},
        {"[REHEARSAL]\nKIT=0\n", false},
        {"[REHEARSAL]\n; KTI=1\n", false},
        {"[FLEET]\nCOUNT=2\n[NOTES]\nWHO=me\n", false},
        {"[FLEET]\nCOUNTT=2\n[PRINTR1]\n", false},
    };
    const std::string path = MakeTestDir("sim-kit-mark") + "/rehearsal.ini";
    for (const auto& c : cases) {
        WriteFile(path, c.text);
        std::vector<ProfileLine> lines;
        ASSERT_TRUE(ProfileReadLines(path.c_str(), &lines));
        EXPECT_EQ(SimMistypedKitMark(lines), c.mistyped) << c.text;
    }
}

// A kit's rehearsal.ini with its marker mistyped is refused as a mistyped kit, never taken for a
// copy of the library without its kit; one without any marker still gives the built-in fleet.
TEST_F(SimulatorTest, AKitWithItsMarkerMistypedIsRefused) {
    // Gives the test its folder and clears the scenario; the kits are then loaded from a folder
    // below it.
    Start(nullptr);
    const std::string kit = dir_ + "/kit/";
    std::filesystem::create_directories(kit);
    // The unmarked file comes last, after two refusals, so it also shows that a new load clears
    // the refusal before it. Its mistyped [FLET] goes unnoticed because an unmarked file is not
    // used.
    const struct {
        const char* text;
        std::string refusal;
    } cases[] = {
        {"[REHERSAL]\nKIT=1\n[FLEET]\nCOUNT=1\n",
         " names [REHERSAL], which is not a section; did you mean [REHEARSAL]?"},
        {"[REHEARSAL]\nKTI=1\n[FLEET]\nCOUNT=1\n",
         " names KTI in [REHEARSAL], which is not a setting; did you mean KIT?"},
        {"[FLEET]\nCOUNT=1\n[FLET]\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(kit + "rehearsal.ini", c.text);
        SimLoadScenarioFrom(&Sim(), kit);
        EXPECT_EQ(Sim().refusal, c.refusal.empty()
                                     ? ""
                                     : "The rehearsal file " + kit + "rehearsal.ini" + c.refusal);
        // An unmarked file's COUNT=1 is not taken either, so the built-in two printers appear. A
        // refused kit leaves no printers at all.
        EXPECT_EQ(Sim().printers.size(), c.refusal.empty() ? 2u : 0u);
        EXPECT_FALSE(std::filesystem::exists(kit + "printers.state"));
    }
}

// The kit shows the version its [IMAGES] gives an image it knows, read as the judge reads it.
TEST_F(SimulatorTest, TheKitReadsItsImagesVersions) {
    const std::string digest(64, 'a');
    Start(("[IMAGES]\n" + digest + "=table   0A.fF\n").c_str());
    ASSERT_EQ(Sim().knownImages.size(), 1u);
    // TABLE is 3 here, not the library's code kCodeTable, which is 2: the two numberings must not
    // be mixed up.
    EXPECT_EQ(Sim().knownImages[0].kind, 3);
    // Version parts are hex digits in either letter case: 0A is 10 and fF is 255.
    EXPECT_EQ(Sim().knownImages[0].major, 0x0A);
    EXPECT_EQ(Sim().knownImages[0].minor, 0xFF);
}

// A refused file says why once, at the first call, and from then on every call fails: the
// tool's listing fails with its own line, and nothing of the file is taken.
TEST_F(SimulatorTest, ARefusedFileFailsEveryCall) {
    Start("[FLEET]\nCOUNT=1\n[PRINTER1]\nSTATSU=3105\n");
    const std::string said = "Error: The rehearsal file " + dir_ +
                             "/scenario.ini names STATSU in [PRINTER1], which is not a setting; "
                             "did you mean STATUS?\n";
    // Capturing has to begin before the first PrnOpen, which is the call that prints the reason.
    testing::internal::CaptureStdout();
    uint16_t code = 0;
    EXPECT_EQ(PrnOpen(-1, &code), 0);
    EXPECT_EQ(code, 1005);
    // Cleared so that the next check proves the second open sets the code itself.
    code = 0;
    EXPECT_EQ(PrnOpen(-1, &code), 0);
    EXPECT_EQ(code, 1005);
    uint8_t list[kSerialListSize] = {};
    EXPECT_EQ(PrnGetPrinterList(list), 0);
    EXPECT_EQ(PrnSelectBySerial(list, &code), nullptr);
    EXPECT_EQ(PrnStartDownload(kCodeMain, 0, 10, &code), 0);
    uint16_t status = 0;
    EXPECT_EQ(PrnGetStatus(&status), 0);
    EXPECT_EQ(PrnClose(), 0);
    fflush(stdout);
    // Seven calls were refused, yet the captured text is the line exactly once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), said);
    // COUNT=1 was spelled correctly, but a file with one wrong name is dropped as a whole.
    EXPECT_TRUE(Sim().printers.empty());
    EXPECT_NE(Journal().find("PrnOpen selector=-1 -> 0 code=1005 [refused]\n"), std::string::npos)
        << Journal();
}

// The second Start also proves that a reset brings both delays back to 0 and does not keep the 7
// and 3 of the scenario before.
TEST_F(SimulatorTest, CallsTakeTheScenariosTime) {
    Start("[FLEET]\nCALL_DELAY_MS=7\nSTATUS_DELAY_MS=3\n");
    EXPECT_EQ(Sim().callDelayMs, 7u);
    EXPECT_EQ(Sim().statusDelayMs, 3u);
    Start("[FLEET]\nCOUNT=1\n");
    EXPECT_EQ(Sim().callDelayMs, 0u);
    EXPECT_EQ(Sim().statusDelayMs, 0u);
}

}  // namespace
