// Side by side, a printer's status cycles keep to a grid from the end of its own transfer: a
// cycle held up by another printer's transfer shifts none of the later ones. The time is the
// fake clock's alone; each send takes 400 ms of it.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "support/test_files.h"
#include "unit/fake_library.h"
#include "unit/one_image_plan.h"
#include "upgrade/parallel_run.h"

namespace {

class ParallelPolls : public FakeLibraryTest {};

// A MAIN image only, side by side, in one send.
UpgradePlan MainOnlyPlan() {
    static const std::string dir = MakeTestDir("parallel-polls");
    UpgradePlan plan = OneImagePlan(kImageMain, dir + "/main.fw", 5);
    plan.parallel = 1;
    return plan;
}

TEST_F(ParallelPolls, ACycleHeldUpByAnotherTransferShiftsNoLaterOne) {
    Fake().serials = {"SERIAL01", "SERIAL02"};
    Fake().msPerSend = 400;
    // Busy for the first three cycles (two queries each), then done.
    Fake().statuses = {2100, 2100, 2100, 2100, 2100, 2100};
    const UpgradePlan plan = MainOnlyPlan();
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunParallelUpgrade(&plan, &lib, &clock, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // No1's transfer ends at 400 and No2's at 800: No1's first cycle, due at 400, waits for the
    // link until 800; its grid stays 400, 650, 900, 1150. No2's is on time at 800, then 1050.
    const std::vector<std::string> expected = {
        "SERIAL01@800", "SERIAL01@800", "SERIAL02@800",  "SERIAL02@800",
        "SERIAL01@900", "SERIAL01@900", "SERIAL02@1050", "SERIAL01@1150",
    };
    EXPECT_EQ(Fake().statusTimes, expected) << out;
    EXPECT_NE(out.find("No1 [SERIAL01] MAIN firmware rewritten in 0.8 s.\n"), std::string::npos)
        << out;
}

}  // namespace
