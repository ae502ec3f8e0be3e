// The readout of the programs in a printer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "steps/firmware_info.h"
#include "support/transcript.h"
#include "unit/fake_library.h"

namespace {

class FirmwareReadout : public FakeLibraryTest {};

// The calls that find printer 1 (SERIAL02) for the readout.
const std::string kConnect =
    "PrnOpen selector=-1; PrnGetPrinterList; PrnSelectBySerial serial=53455249414c3032";

// A block is 36 bytes: the name at +0 (8 bytes), the type at +8 (16), the date at +24 (10) and the
// two version bytes at +34 and +35. The texts are copied without a terminating zero, so an
// 8-character name runs straight into the type and a reader has to stop at the field's width.
void PutBlock(uint8_t* record, int offset, const char* name, size_t nameLength, const char* type,
              const char* date, uint8_t major, uint8_t minor) {
    // Clears the three text fields, so a name shorter than 8 bytes is followed by zeros and not by
    // the '#' filler. The version bytes are outside this range and are set on their own.
    memset(record + offset, 0, 34);
    memcpy(record + offset, name, nameLength);
    memcpy(record + offset + 8, type, strlen(type));
    memcpy(record + offset + 24, date, strlen(date));
    record[offset + 34] = major;
    record[offset + 35] = minor;
}

// A record with '#' in every byte the tool must not read.
void FillRecord(uint8_t* record) {
    memset(record, '#', kEngineInfoLength);
    // This block covers bytes 39 to 74. Its three texts fill their fields to the last byte, and
    // the minor version 10 has to come out as 0a, since each version byte is printed as two hex
    // digits.
    PutBlock(record, 39, "MAINPROG", 8, "MAIN TYPE 16 CHR", "2026/12/01", 1, 10);
    PutBlock(record, 115, "", 0, "", "", 0, 0);
    PutBlock(record, 191, "USBP", 4, "USB", "2026/01/02", 255, 255);
    // The last block ends at byte 264, so '#' still follows it at the end of the record.
    PutBlock(record, 229, "TBL", 3, "TABLE", "2025/07/08", 0x12, 0x34);
}

const char kReadout[] =
    "verifying the information on the upgraded firmware.\n\n"
    "----- MAIN -----\n"
    "Program Name  = MAINPROG\n"
    "Program Type  = MAIN TYPE 16 CHR\n"
    "Create Date   = 2026/12/01\n"
    "Version       = 01.0a \n"
    "\n----- DSP -----\n"
    "Program Name  = \n"
    "Program Type  = \n"
    "Create Date   = \n"
    "Version       = 00.00 \n"
    "\n----- USB -----\n"
    "Program Name  = USBP\n"
    "Program Type  = USB\n"
    "Create Date   = 2026/01/02\n"
    "Version       = ff.ff \n"
    "\n----- TABLE -----\n"
    "Program Name  = TBL\n"
    "Program Type  = TABLE\n"
    "Create Date   = 2025/07/08\n"
    "Version       = 12.34 \n";

TEST_F(FirmwareReadout, PrintsTheFourBlocksAndNothingElse) {
    // A length of 100 falls between the MAIN block, which ends at 74, and the DSP block at 115. A
    // readout that went by it would lose the last three blocks, and at 0 all four.
    for (uint32_t lengthBack : {267u, 100u, 0u}) {
        ResetFake();
        FillRecord(Fake().info);
        Fake().infoLengthBack = lengthBack;  // never looked at
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        ShowFirmwareInfo(SerialOf("SERIAL02"), &lib, &clock, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, kReadout) << lengthBack;
        // The filler stands in gaps such as bytes 75 to 114, so a '#' in the output means a field
        // was read past its width or from a wrong offset.
        EXPECT_EQ(out.find('#'), std::string::npos);
        EXPECT_EQ(FakeLogText(), kConnect + "; PrnGetInfo tag=3 capacity=267; PrnClose");
    }
}

TEST_F(FirmwareReadout, FailuresAreReportedAndTheLibraryClosed) {
    struct FailCase {
        const char* what;
        void (*arrange)();
        const char* output;
        std::string log;
    };
    // PrnClose ends each expected log, even after a failed open, where the fake marks it out of
    // order. A printer missing from the list stops the readout before the selection, while a null
    // address and another printer's serial both stop it afterwards with the same error 2000.
    const FailCase cases[] = {
        {"open", [] { Fake().openResults = {0}; }, "Error: Cannot open the USB port(1004)\n",
         "PrnOpen selector=-1; PrnClose [out of order]"},
        {"no address", [] { Fake().selectSerialNull = true; },
         "Error: The printer cannot be recognized(2000)\n", kConnect + "; PrnClose"},
        {"other serial", [] { Fake().selectSerialOther = true; },
         "Error: The printer cannot be recognized(2000)\n", kConnect + "; PrnClose"},
        {"gone from the list", [] { Fake().serials = {"ONLYONE1"}; },
         "Error: Printer with selected number is not found(1008)\n",
         "PrnOpen selector=-1; PrnGetPrinterList; PrnClose"},
        {"information", [] { Fake().infoResult = 0; },
         "PINFTAG_ENGID information acquisition failure.\n",
         kConnect + "; PrnGetInfo tag=3 capacity=267; PrnClose"},
    };
    for (const FailCase& c : cases) {
        ResetFake();
        c.arrange();
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        ShowFirmwareInfo(SerialOf("SERIAL02"), &lib, &clock, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
        EXPECT_EQ(FakeLogText(), c.log) << c.what;
    }
}

// Two printers read back in a row, the first filling the whole record, the second only its
// first bytes: what the second leaves unwritten shows as empty fields and 00.00, never as the
// first printer's programs, and the record handed on to the report is zero there.
TEST_F(FirmwareReadout, BlocksALibraryLeavesUnwrittenAreEmpty) {
    using transcript::Block;
    const Block kEmpty{"", "", "", "00.00"};
    const Block kMain{"MAINPROG", "MAIN TYPE 16 CHR", "2026/12/01", "01.0a"};
    // The fills follow the block layout: 43 is 39 + 4, so only the "MAIN" of "MAINPROG" arrives,
    // and 75 is 39 + 36, the whole first block with its version.
    const struct {
        uint32_t fill;  // bytes the second printer writes
        std::string readout;
    } cases[] = {
        {0, transcript::Readout(kEmpty, kEmpty, kEmpty, kEmpty)},
        {43, transcript::Readout(Block{"MAIN", "", "", "00.00"}, kEmpty, kEmpty, kEmpty)},
        {75, transcript::Readout(kMain, kEmpty, kEmpty, kEmpty)},
    };
    for (const auto& c : cases) {
        ResetFake();
        FillRecord(Fake().info);
        // One entry for each readout in turn: the first printer fills the record, the second
        // writes only c.fill bytes.
        Fake().infoFills = {kEngineInfoLength, c.fill};
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        const PrinterSerial* first = SerialOf("SERIAL01");
        const PrinterSerial* second = SerialOf("SERIAL02");
        uint8_t shown[kEngineInfoLength];
        // Starts as neither zero nor '#', so zeros found here later must have been written by the
        // call.
        memset(shown, 0xEE, sizeof shown);
        // Nothing between the two readouts: the second finds in memory what the first left.
        testing::internal::CaptureStdout();
        ShowFirmwareInfo(first, &lib, &clock, nullptr);
        ShowFirmwareInfo(second, &lib, &clock, shown);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kReadout + c.readout) << c.fill;
        EXPECT_EQ(std::vector<uint8_t>(shown + c.fill, shown + kEngineInfoLength),
                  std::vector<uint8_t>(kEngineInfoLength - c.fill, 0))
            << c.fill;
    }
}

TEST(PrintInfoHeader, OnlySectionsOneToFourHaveAHeader) {
    testing::internal::CaptureStdout();
    // Headers 2 to 4 begin with a blank line that parts them from the block before; header 1 does
    // not. Numbers outside 1 to 4 print nothing, not even a line break.
    for (int section : {-1, 0, 1, 2, 3, 4, 5, 99}) PrintInfoHeader(section);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "----- MAIN -----\n\n----- DSP -----\n\n----- USB -----\n\n----- TABLE -----\n");
}

}  // namespace
