// The opt-in limit of a rewrite wait: a printer that keeps answering a status of class Waiting
// ends the wait once the limit is over, with the status it last answered.
#include <gtest/gtest.h>

#include <string>

#include "steps/rewrite_wait.h"
#include "unit/fake_clock.h"
#include "unit/fake_library.h"

namespace {

const std::string kWaitingLine =
    "Waiting for the printer to finish rewriting firmware.                     \r";

struct LimitCase {
    const char* what;
    uint32_t startTicks;
    uint32_t step;  // milliseconds that pass at each reading of the clock
    uint32_t limit;
    std::deque<uint16_t> statuses;  // then 0: done
    StepResult expected;
    std::string output;
    std::deque<int> statusResults = {};  // results of the status queries; empty = succeed
};

class WaitLimit : public FakeLibraryTest {};

TEST_F(WaitLimit, AWaitThatDoesNotEndInTimeFailsWithTheLastStatus) {
    const std::string over =
        "Error: The printer did not finish rewriting within 2 s; its last status was 3105 "
        "(Flash writing error1).\n";
    // Every status query answers 3105; every second one fails, after a pause of 100 ms.
    std::deque<int> secondFails;
    for (int i = 0; i < 50; ++i) secondFails.insert(secondFails.end(), {1, 0});
    const LimitCase cases[] = {
        // Readings at 700 and 1400 ms show two cycles; at 2100 ms the limit is over.
        {"writing error for ever", 0, 700, 2, std::deque<uint16_t>(50, 3105), kStepFailed,
         kWaitingLine + kWaitingLine + over},
        // The tick count wraps at the third reading, while start + limit does not.
        {"the same across a wrap of the tick count", 0u - 2050u, 700, 2,
         std::deque<uint16_t>(50, 3105), kStepFailed, kWaitingLine + kWaitingLine + over},
        // A reading at exactly 2000 ms is not yet over the limit.
        {"a reading exactly on the limit", 0, 1000, 2, std::deque<uint16_t>(50, 3105), kStepFailed,
         kWaitingLine + kWaitingLine + over},
        {"a status without a text", 0, 700, 1, std::deque<uint16_t>(50, 4999), kStepFailed,
         kWaitingLine +
             "Error: The printer did not finish rewriting within 1 s; its last status was 4999 "
             "(Unknown error).\n"},
        // Cycles at 700 and 1500 ms; the failed second queries leave the first's status.
        {"the last status from a cycle's first query", 0, 700, 2, std::deque<uint16_t>(50, 3105),
         kStepFailed, kWaitingLine + kWaitingLine + over, secondFails},
        {"done within the limit", 0, 700, 2, {2100, 2100}, kStepDone, kWaitingLine + kWaitingLine},
        // 4,294,968 s is more than the tick count can measure: it is taken as about 46 days,
        // never as what its milliseconds wrap to (704 ms).
        {"a limit past the longest", 0, 700, 4294968, std::deque<uint16_t>(8, 3105), kStepDone,
         kWaitingLine + kWaitingLine + kWaitingLine + kWaitingLine + kWaitingLine},
        {"no limit", 0, 700, 0, std::deque<uint16_t>(8, 3105), kStepDone,
         kWaitingLine + kWaitingLine + kWaitingLine + kWaitingLine + kWaitingLine},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFake();
        Fake().statuses = c.statuses;
        Fake().statusResults = c.statusResults;
        FakeTime().ticks = c.startTicks;
        FakeTime().stepPerReading = c.step;
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        EXPECT_EQ(WaitForRewrite(SerialOf("SERIAL01"), kImageMain, &lib, &clock, c.limit),
                  c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(FakeLog().back(), "PrnClose");
    }
}

}  // namespace
