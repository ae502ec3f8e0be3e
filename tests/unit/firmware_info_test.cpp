// The readout of the programs in a printer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "fake_library.h"
#include "firmware_info.h"

namespace {

void PutBlock(uint8_t* record, int offset, const char* name, size_t nameLength, const char* type,
              const char* date, uint8_t major, uint8_t minor) {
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
    PutBlock(record, 39, "MAINPROG", 8, "MAIN TYPE 16 CHR", "2026/12/01", 1, 10);
    PutBlock(record, 115, "", 0, "", "", 0, 0);
    PutBlock(record, 191, "USBP", 4, "USB", "2026/01/02", 255, 255);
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

TEST(ShowFirmwareInfo, PrintsTheFourBlocksAndNothingElse) {
    for (uint32_t lengthBack : {267u, 100u, 0u}) {
        ResetFake();
        FillRecord(Fake().info);
        Fake().infoLengthBack = lengthBack;  // never looked at
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        ShowFirmwareInfo(SerialBytes("SERIAL02").data(), &lib, &clock, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, kReadout) << lengthBack;
        EXPECT_EQ(out.find('#'), std::string::npos);
        EXPECT_EQ(FakeLogText(), "Open List SelectBySerial Info3/267 Close");
    }
}

TEST(ShowFirmwareInfo, FailuresAreReportedAndTheLibraryClosed) {
    struct FailCase {
        const char* what;
        void (*arrange)();
        const char* output;
        const char* log;
    };
    const FailCase cases[] = {
        {"open", [] { Fake().openResults = {0}; }, "Error: Cannot open the USB port(1004)\n",
         "Open Close"},
        {"no address", [] { Fake().selectSerialNull = true; },
         "Error: The printer cannot be recognized(2000)\n", "Open List SelectBySerial Close"},
        {"other serial", [] { Fake().selectSerialOther = true; },
         "Error: The printer cannot be recognized(2000)\n", "Open List SelectBySerial Close"},
        {"gone from the list", [] { Fake().serials = {"ONLYONE1"}; },
         "Error: Printer with selected number is not found(1008)\n", "Open List Close"},
        {"information", [] { Fake().infoResult = 0; },
         "PINFTAG_ENGID information acquisition failure.\n",
         "Open List SelectBySerial Info3/267 Close"},
    };
    for (const FailCase& c : cases) {
        ResetFake();
        c.arrange();
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        ShowFirmwareInfo(SerialBytes("SERIAL02").data(), &lib, &clock, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
        EXPECT_EQ(FakeLogText(), c.log) << c.what;
    }
}

TEST(PrintInfoHeader, OnlySectionsOneToFourHaveAHeader) {
    testing::internal::CaptureStdout();
    for (int section : {-1, 0, 1, 2, 3, 4, 5, 99}) PrintInfoHeader(section);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "----- MAIN -----\n\n----- DSP -----\n\n----- USB -----\n\n----- TABLE -----\n");
}

}  // namespace
