// The message table and the library error line.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "steps/error_text.h"

namespace {

struct TextCase {
    uint16_t code;
    const char* text;
};

// The expected texts are written out here rather than taken from the code under test, so a changed
// message fails. Codes 3203 and 5000 share one text, and the row of 2301 is also reached by its
// index further down.
const TextCase kTable[] = {
    {1000, "Memory Full"},
    {1002, "Cannot load PORTLNK.DLL"},
    {1003, "Cannot load HUEGRADE.DLL"},
    {1004, "Cannot open the USB port"},
    {1005, "Cannot access the specified profile"},
    {1006, "Parameter error"},
    {1008, "Printer with selected number is not found"},
    {1010, "Cannot load RESVKIT.DLL"},
    {1011, "Cannot load Thermal Compensation parameter definition file"},
    {1500, "Printer is used by another process"},
    {1501, "Cannot generate new thread"},
    {1502, "Printer is used by another thread"},
    {2000, "The printer cannot be recognized"},
    {2100, "The printer is busy"},
    {2202, "The ink ribbon is being taken up"},
    {2204, "The operator panel is being used"},
    {2205, "The printer is initializing at the power-on time"},
    {2301, "The specified paper information is not available to the currently selected printer"},
    {2305, "No Paper"},
    {2306, "No Ink Ribbon"},
    {2307, "Paper Jam"},
    {2309, "Cover Open"},
    {2401, "No security cards"},
    {2402, "Not correspond cards"},
    {2403, "No remaining print count in the card"},
    {2500, "Serviceman Call"},
    {2504, "Undefined error"},
    {2600, "USB communication error"},
    {3001, "MOT file syntax error"},
    {3002, "Check sum error in MOT file"},
    {3003, "MOT file which can not use address range(size)"},
    {3105, "Flash writing error1"},
    {3106, "Flash writing error2"},
    {3107, "Flash writing error3"},
    {3200, "Failed to transferring to download start mode"},
    {3201, "Flash download mode error"},
    {3202, "Flash erasing error"},
    {3203, "MOT data error(address is incorrect)"},
    {5000, "MOT data error(address is incorrect)"},
    {8000, "Executing self-diagnostic test"},
};

TEST(ErrorText, EveryCodeOfTheTableHasItsText) {
    // Guards against a row lost from this table, which the loop below could not notice. Being an
    // ASSERT, it ends the test before the loop.
    ASSERT_EQ(sizeof kTable / sizeof kTable[0], 40u);
    for (const TextCase& c : kTable) {
        // LookupErrorText gets no length, so the buffer is given the size kPathBufferSize.
        char buffer[kPathBufferSize];
        LookupErrorText(c.code, buffer);
        EXPECT_STREQ(buffer, c.text) << c.code;
    }
}

TEST(ErrorText, CodesWithoutTextAreUnknown) {
    // The codes lie below the table (0, 999), in its gaps (1001, 1007), right beside an entry
    // (7999 and 8001 around 8000) and at the top of the 16-bit range.
    for (uint16_t code : {0, 1, 39, 999, 1001, 1007, 2101, 3000, 7999, 8001, 55535, 55536, 65535}) {
        char buffer[kPathBufferSize];
        LookupErrorText(code, buffer);
        EXPECT_STREQ(buffer, "Unknown error") << code;
    }
}

TEST(ReportLibraryError, PrintsOneLineWithTextAndUnsignedCode) {
    struct LineCase {
        uint16_t code;
        const char* line;
    };
    // 65535 must not come out as -1, which a signed 16-bit reading would give. For 3203 the text
    // itself ends in a parenthesis, so two pairs stand side by side.
    const LineCase cases[] = {
        {1000, "Error: Memory Full(1000)\n"},
        {0, "Error: Unknown error(0)\n"},
        {1001, "Error: Unknown error(1001)\n"},
        {8001, "Error: Unknown error(8001)\n"},
        {65535, "Error: Unknown error(65535)\n"},
        {3203, "Error: MOT data error(address is incorrect)(3203)\n"},
        {5000, "Error: MOT data error(address is incorrect)(5000)\n"},
        {2301,
         "Error: The specified paper information is not available to the currently selected "
         "printer(2301)\n"},
    };
    for (const LineCase& c : cases) {
        // Each case captures on its own, so a stray extra line is charged to the code that printed
        // it.
        testing::internal::CaptureStdout();
        ReportLibraryError(c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    // Index 17 is the row of code 2301, the longest text; a row inserted before it moves the
    // index.
    EXPECT_EQ(strlen(kTable[17].text), 82u);
}

}  // namespace
