// Status classification and the rewrite wait.
#include <gtest/gtest.h>

#include <string>

#include "steps/rewrite_wait.h"
#include "support/case_names.h"
#include "unit/fake_library.h"

namespace {

// For the tests that set up the fake themselves; the table of status sequences runs on WaitTest.
class RewriteWait : public FakeLibraryTest {};

// The calls that find the printer SERIAL01 (0) or SERIAL02 (1) for the wait.
std::string Connect(int number) {
    // The ASCII bytes of the serials in lower-case hex, as the fake's log writes them: 53 is S, 31
    // is 1. The log is compared as text, so the letter case matters.
    const char* const serials[] = {"53455249414c3031", "53455249414c3032"};
    return std::string("PrnOpen selector=-1; PrnGetPrinterList; PrnSelectBySerial serial=") +
           serials[number];
}

struct ClassCase {
    uint16_t status;
    int expected;
};

TEST(ClassifyStatusCode, FollowsTheClassTableAtEveryBoundary) {
    // Most ranges are pinned from both sides, such as 2101 waiting and 2102 done, or 8599 done and
    // 8600 waiting. Just three codes here are failures: 2000, 2504 and 2600. A change to the table
    // should move the pair at its edge too.
    const ClassCase cases[] = {
        {0, kStatusDone},        {1, kStatusWaiting},    {2000, kStatusFailed},
        {2100, kStatusWaiting},  {2101, kStatusWaiting}, {2102, kStatusDone},
        {2103, kStatusDone},     {2104, kStatusWaiting}, {2205, kStatusWaiting},
        {2304, kStatusWaiting},  {2305, kStatusDone},    {2306, kStatusDone},
        {2307, kStatusWaiting},  {2308, kStatusWaiting}, {2309, kStatusDone},
        {2310, kStatusDone},     {2311, kStatusWaiting}, {2500, kStatusWaiting},
        {2504, kStatusFailed},   {2600, kStatusFailed},  {2999, kStatusWaiting},
        {3000, kStatusDone},     {3001, kStatusDone},    {3003, kStatusDone},
        {3042, kStatusDone},     {3099, kStatusDone},    {3100, kStatusWaiting},
        {3105, kStatusWaiting},  {3203, kStatusWaiting}, {3999, kStatusWaiting},
        {4000, kStatusDone},     {4099, kStatusDone},    {4100, kStatusDone},
        {4250, kStatusDone},     {4399, kStatusDone},    {4400, kStatusWaiting},
        {5000, kStatusWaiting},  {7999, kStatusWaiting}, {8000, kStatusDone},
        {8299, kStatusDone},     {8300, kStatusWaiting}, {8499, kStatusWaiting},
        {8500, kStatusDone},     {8599, kStatusDone},    {8600, kStatusWaiting},
        {65535, kStatusWaiting},
    };
    for (const ClassCase& c : cases)
        EXPECT_EQ(ClassifyStatusCode(c.status), c.expected) << c.status;
}

// It ends in a carriage return and no line feed, so each line overwrites the last on a console.
// The spaces count in the comparison.
const std::string kWaitingLine =
    "Waiting for the printer to finish rewriting firmware.                     \r";

// A script for the fake and what the wait must make of it. The wait goes in cycles: each prints
// one waiting line and then queries the status once or twice, so lines counts cycles and queries
// counts calls.
struct WaitCase {
    const char* what;
    std::deque<uint16_t> statuses;
    // 0 makes the query at that position fail. Queries past the end of the list succeed, so an
    // empty list means that none fails.
    std::deque<int> statusResults;
    StepResult expected;
    int lines;  // waiting lines printed
    int queries;
    std::string failed = "";      // the line after them that says a Failed status
    ImageKind kind = kImageMain;  // the image the printer takes in
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.what;
}

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one of FakeLibraryTest.
class WaitTest : public FakeLibraryTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, PollsUntilDoneOrFailed) {
    const WaitCase& c = GetParam();
    Fake().statuses = c.statuses;
    Fake().statusResults = c.statusResults;
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    EXPECT_EQ(WaitForRewrite(SerialOf("SERIAL02"), c.kind, &lib, &clock, 0), c.expected)
        << c.what;
    std::string expectedOutput;
    for (int i = 0; i < c.lines; ++i) expectedOutput += kWaitingLine;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expectedOutput + c.failed) << c.what;
    // Each failed query is followed by a pause.
    std::string log = Connect(1);
    // The whole call log is rebuilt and compared, so an additional pause or query fails the test
    // too. Two good queries that leave the printer busy lead to the next cycle with no Sleep
    // between them.
    for (int i = 0; i < c.queries; ++i) {
        const bool failed = static_cast<size_t>(i) < c.statusResults.size() && !c.statusResults[i];
        log += failed ? "; PrnGetStatus; Sleep ms=100" : "; PrnGetStatus";
    }
    // The port is closed whether the wait ends done or failed.
    EXPECT_EQ(FakeLogText(), log + "; PrnClose") << c.what;
}

// Done counts only at the first query of a cycle, Failed only at the second. With 2100, 0, 2504,
// 2600 the first cycle passes over the 0, the second passes over 2504 and fails on 2600, the code
// the message names: two lines, four queries. With 2000, 2100, 0 the early 2000 is forgiven and
// the next cycle ends the wait.
INSTANTIATE_TEST_SUITE_P(
    Sequences, WaitTest,
    ::testing::Values(
        WaitCase{"done at once", {0}, {}, kStepDone, 1, 1},
        WaitCase{"busy then done", {2100, 2100, 2100, 2100, 0}, {}, kStepDone, 3, 5},
        WaitCase{"2000 first, 2100 second: next cycle", {2000, 2100, 0}, {}, kStepDone, 2, 3},
        WaitCase{"2100 first, 2000 second: failed",
                 {2100, 2000},
                 {},
                 kStepFailed,
                 1,
                 2,
                 "Error: The printer reported 2000 (The printer cannot be recognized) while "
                 "rewriting its MAIN firmware.\n"},
        WaitCase{"done at second query is not acted on",
                 {2100, 0, 2504, 2600},
                 {},
                 kStepFailed,
                 2,
                 4,
                 "Error: The printer reported 2600 (USB communication error) while rewriting its "
                 "DSP firmware.\n",
                 kImageDsp},
        WaitCase{"No Paper counts as done", {2305}, {}, kStepDone, 1, 1},
        // A failed query delivers no status: it is not classified and the wait goes on.
        WaitCase{"failed queries keep polling", {2100, 0}, {0, 0, 0, 1, 1}, kStepDone, 3, 5},
        WaitCase{
            "a failed second query never fails the wait", {2000, 0}, {1, 0, 1}, kStepDone, 2, 3}),
    NameFromWhat());

// PrnClose is called even when the open failed. The fake marks such a close as out of order, and
// the mark is part of the expected log. No list is asked for.
TEST_F(RewriteWait, FailedOpenIsReportedAndClosed) {
    Fake().openResults = {0};
    Fake().openCode = 1004;
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    EXPECT_EQ(WaitForRewrite(SerialOf("SERIAL01"), kImageMain, &lib, &clock, 0),
              kStepFailed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Cannot open the USB port(1004)\n");
    EXPECT_EQ(FakeLogText(), "PrnOpen selector=-1; PrnClose [out of order]");
}

TEST_F(RewriteWait, OtherSerialOrNoAddressFailsTheSelection) {
    // The selection can go wrong in two ways, by answering with another serial or with a null
    // address, and both must end in the same message and calls. The fake is reset in each round so
    // that the log holds one round alone.
    for (bool useNull : {false, true}) {
        ResetFake();
        Fake().selectSerialOther = !useNull;
        Fake().selectSerialNull = useNull;
        Fake().selectCode = 2000;
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        EXPECT_EQ(WaitForRewrite(SerialOf("SERIAL01"), kImageMain, &lib, &clock, 0),
                  kStepFailed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error: The printer cannot be recognized(2000)\n");
        // No status is queried once the selection has failed: the close follows at once.
        EXPECT_EQ(FakeLogText(), Connect(0) + "; PrnClose");
    }
}

// The list is read after the open and searched before any selection, so a missing serial ends with
// 1008 and the log shows no PrnSelectBySerial, just the close.
TEST_F(RewriteWait, ASerialNotInTheFreshListIsNotFound) {
    Fake().serials = {"ONLYONE1"};
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    EXPECT_EQ(WaitForRewrite(SerialOf("SERIAL02"), kImageMain, &lib, &clock, 0),
              kStepFailed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Printer with selected number is not found(1008)\n");
    EXPECT_EQ(FakeLogText(), "PrnOpen selector=-1; PrnGetPrinterList; PrnClose");
}

}  // namespace
