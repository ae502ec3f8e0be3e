// The USB countdown on a clock the test drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade_run.h"

namespace {

uint32_t gTicks = 0;
uint32_t gStepPerRead = 0;  // extra milliseconds that pass at each reading
std::vector<uint32_t> gSleeps;

uint32_t FakeTicks() {
    const uint32_t now = gTicks;
    gTicks += gStepPerRead;
    return now;
}

void FakeSleep(uint32_t ms) {
    gSleeps.push_back(ms);
    gTicks += ms;
}

std::string Line(int seconds) {
    return "Waiting for the printer to finish rewriting firmware.  Remaining " +
           std::to_string(seconds) + " sec.  \r";
}

std::string Countdown(uint32_t waitTime, uint32_t startTicks) {
    gTicks = startTicks;
    gSleeps.clear();
    const PlatformClock clock{FakeTicks, FakeSleep, nullptr};
    testing::internal::CaptureStdout();
    RunUsbCountdown(waitTime, &clock);
    return testing::internal::GetCapturedStdout();
}

TEST(UsbCountdown, ZeroAndUnderASecondShowOneLineOfZero) {
    gStepPerRead = 0;
    for (uint32_t wait : {0u, 999u}) {
        EXPECT_EQ(Countdown(wait, 1000), Line(0) + "\n\n") << wait;
        EXPECT_EQ(gSleeps, std::vector<uint32_t>{500}) << wait;
    }
}

TEST(UsbCountdown, ThirtySecondsFallFromThirtyToZero) {
    gStepPerRead = 0;
    // 30 once, every second from 29 to 1 twice, 0 once: a line every 500 ms.
    std::string expected = Line(30);
    for (int s = 29; s >= 1; --s) expected += Line(s) + Line(s);
    expected += Line(0) + "\n\n";
    EXPECT_EQ(Countdown(30000, 5000), expected);
    EXPECT_EQ(gSleeps.size(), 60u);
    // The same across a wrap of the tick count.
    EXPECT_EQ(Countdown(30000, 0xFFFFFFFFu - 7000u), expected);
    EXPECT_EQ(gSleeps.size(), 60u);
}

TEST(UsbCountdown, TickMovingBetweenTheFirstReadingsShowsOneLess) {
    gStepPerRead = 1;
    const std::string out = Countdown(3000, 0xFFFFFFFFu);
    EXPECT_EQ(out.substr(0, Line(2).size()), Line(2));
}

TEST(UsbCountdown, MoreThanTheWaitGoneLeavesWithoutALine) {
    gStepPerRead = 2000;
    EXPECT_EQ(Countdown(1000, 0xFFFFFF00u), "\n\n");
    EXPECT_TRUE(gSleeps.empty());
}

}  // namespace
