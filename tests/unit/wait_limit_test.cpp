// The opt-in limit of a rewrite wait: a printer that keeps answering a status of class Waiting
// ends the wait once the limit is over, with the status it last answered.
#include <gtest/gtest.h>

#include <string>

#include "fake_clock.h"
#include "fake_library.h"
#include "rewrite_wait.h"

namespace {

const std::string kWaitingLine =
    "Waiting for the printer to finish rewriting firmware.                     \r";

struct LimitCase {
    const char* what;
    uint32_t startTicks;
    uint32_t limit;
    std::deque<uint16_t> statuses;  // then 0: done
    StepResult expected;
    std::string output;
};

class WaitLimit : public FakeLibraryTest {};

TEST_F(WaitLimit, AWaitThatDoesNotEndInTimeFailsWithTheLastStatus) {
    const std::string over =
        "Error: The printer did not finish rewriting within 2 s; its last status was 3105 "
        "(Flash writing error1).\n";
    const LimitCase cases[] = {
        // Readings at 700 and 1400 ms show two cycles; at 2100 ms the limit is over.
        {"writing error for ever", 0, 2, std::deque<uint16_t>(50, 3105), kStepFailed,
         kWaitingLine + kWaitingLine + over},
        {"the same across a wrap of the tick count", 0xFFFFFFFFu - 500u, 2,
         std::deque<uint16_t>(50, 3105), kStepFailed, kWaitingLine + kWaitingLine + over},
        {"a status without a text", 0, 1, std::deque<uint16_t>(50, 4999), kStepFailed,
         kWaitingLine +
             "Error: The printer did not finish rewriting within 1 s; its last status was 4999 "
             "(Unknown error).\n"},
        {"done within the limit", 0, 2, {2100, 2100}, kStepDone, kWaitingLine + kWaitingLine},
        {"no limit", 0, 0, std::deque<uint16_t>(8, 3105), kStepDone,
         kWaitingLine + kWaitingLine + kWaitingLine + kWaitingLine + kWaitingLine},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFake();
        Fake().statuses = c.statuses;
        FakeTime().ticks = c.startTicks;
        FakeTime().stepPerReading = 700;  // every reading finds 700 ms more gone
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        EXPECT_EQ(WaitForRewrite(SerialBytes("SERIAL01").data(), &lib, &clock, c.limit),
                  c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(FakeLog().back(), "PrnClose");
    }
}

}  // namespace
