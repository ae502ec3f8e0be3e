// Side by side, a printer that leaves the list during its rewrite wait may be restarting: it is
// waited for, but never for ever. The time is the fake clock's alone.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "support/test_files.h"
#include "unit/fake_library.h"
#include "unit/one_image_plan.h"
#include "upgrade/parallel_run.h"

namespace {

class ParallelAbsence : public FakeLibraryTest {};

// A MAIN image only, side by side, with `waitLimit` seconds for a rewrite (0: none).
UpgradePlan MainOnlyPlan(uint32_t waitLimit) {
    static const std::string dir = MakeTestDir("parallel-absence");
    UpgradePlan plan = OneImagePlan(kImageMain, dir + "/main.fw", 2);
    plan.usbWaitTime = 0;
    plan.dispWaitTime = 0;
    plan.waitLimit = waitLimit;
    plan.parallel = 1;
    return plan;
}

TEST_F(ParallelAbsence, APrinterGoneForGoodFailsAfterItsAbsenceLimit) {
    const struct {
        uint32_t waitLimit;
        const char* within;  // seconds it is waited for
    } cases[] = {{0, "120"}, {600, "120"}, {30, "30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waitLimit);
        ResetFake();
        Fake().serials = {"SERIAL01"};
        Fake().statuses = {2100};    // busy: the printer rewrites while it is there
        Fake().listsBeforeGone = 2;  // the listing and the transfer; every status cycle after
        const UpgradePlan plan = MainOnlyPlan(c.waitLimit);
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        testing::internal::CaptureStdout();
        RunParallelUpgrade(&plan, &lib, &clock, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string line = std::string(
                                     "No1 [SERIAL01] Error: The printer left the list during "
                                     "its MAIN rewrite and did not come back within ") +
                                 c.within + " s.\n";
        EXPECT_NE(out.find(line), std::string::npos) << out;
        // Waited for its limit and one cycle more at most, from the transfer's end.
        const uint32_t limit = static_cast<uint32_t>(std::stoul(c.within)) * 1000;
        EXPECT_GT(FakeTime().ticks, limit);
        EXPECT_LE(FakeTime().ticks, limit + 2 * kPollInterval);
    }
}

// A printer found again is waited for afresh when it leaves the list once more: two absences of a
// few seconds each, the second more than the absence limit after the first began, fail nothing.
TEST_F(ParallelAbsence, EachAbsenceIsTimedFromItsOwnStart) {
    ResetFake();
    Fake().serials = {"SERIAL01"};
    Fake().goneBetween = {{10000, 15000}, {128000, 135000}};
    Fake().busyUntil = 140000;
    const UpgradePlan plan = MainOnlyPlan(0);
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunParallelUpgrade(&plan, &lib, &clock, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("did not come back"), std::string::npos) << out;
    EXPECT_NE(out.find("No1 [SERIAL01] MAIN firmware rewritten in "), std::string::npos) << out;
    EXPECT_GE(FakeTime().ticks, 140000u);
}

}  // namespace
