// The USB countdown on a clock the test drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/fake_library.h"
#include "upgrade/upgrade_run.h"

namespace {

class UsbCountdown : public FakeLibraryTest {};

std::string Line(int seconds) {
    return "Waiting for the printer to finish rewriting firmware.  Remaining " +
           std::to_string(seconds) + " sec.  \r";
}

// Sets the ticks and empties the sleeps but leaves stepPerReading alone, so a test sets that
// before the call. The sleeps stay readable afterwards.
std::string Countdown(uint32_t waitTime, uint32_t startTicks) {
    FakeTime().ticks = startTicks;
    FakeTime().sleeps.clear();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunUsbCountdown(waitTime, &clock);
    return testing::internal::GetCapturedStdout();
}

TEST_F(UsbCountdown, ZeroAndUnderASecondShowOneLineOfZero) {
    for (uint32_t wait : {0u, 999u}) {
        EXPECT_EQ(Countdown(wait, 1000), Line(0) + "\n\n") << wait;
        EXPECT_EQ(FakeTime().sleeps, std::vector<uint32_t>{500}) << wait;
    }
}

TEST_F(UsbCountdown, ThirtySecondsFallFromThirtyToZero) {
    // 30 once, every second from 29 to 1 twice, 0 once: a line every 500 ms.
    std::string expected = Line(30);
    // One line of 30, 58 lines from 29 to 1 and one of 0 make 60, the number of sleeps expected
    // below.
    for (int s = 29; s >= 1; --s) expected += Line(s) + Line(s);
    expected += Line(0) + "\n\n";
    EXPECT_EQ(Countdown(30000, 5000), expected);
    EXPECT_EQ(FakeTime().sleeps.size(), 60u);
    // The same across a wrap of the tick count.
    EXPECT_EQ(Countdown(30000, 0xFFFFFFFFu - 7000u), expected);
    // Still 60 and not 120, as each Countdown call clears the sleeps first.
    EXPECT_EQ(FakeTime().sleeps.size(), 60u);
}

TEST_F(UsbCountdown, TickMovingBetweenTheFirstReadingsShowsOneLess) {
    FakeTime().stepPerReading = 1;
    // The first reading gives 0xFFFFFFFF, the next wraps to 0: 1 ms has gone, and the 2999 ms left
    // hold only 2 whole seconds.
    const std::string out = Countdown(3000, 0xFFFFFFFFu);
    EXPECT_EQ(out.substr(0, Line(2).size()), Line(2));
}

TEST_F(UsbCountdown, MoreThanTheWaitGoneLeavesWithoutALine) {
    FakeTime().stepPerReading = 2000;
    // The second reading comes 2000 ms after the first, past the 1000 ms wait.
    EXPECT_EQ(Countdown(1000, 0xFFFFFF00u), "\n\n");
    EXPECT_TRUE(FakeTime().sleeps.empty());
}

}  // namespace
