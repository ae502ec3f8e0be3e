// The run's own steps over a scripted library: enumeration, selection by number, the end of the
// run on failures and the closing pause.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "unit/fake_library.h"
#include "upgrade/upgrade_run.h"

namespace {

// The fixture gives each test a fresh fake library, clock and log, and the tests read these back
// after the run.
class UpgradeRun : public FakeLibraryTest {};

// Both waits are set to values that differ, so a logged "Sleep ms=1234" can only be the closing
// pause taken from dispWaitTime.
UpgradePlan NothingNamed() {
    UpgradePlan plan = {};
    // The path "None" stands for no image of that kind, which the run reports with its "No ...
    // downloadFile" lines.
    for (int k = 0; k < kImageKindCount; ++k) strcpy(PlanSlot(&plan, ImageKind(k))->path, "None");
    plan.usbWaitTime = 30000;
    plan.dispWaitTime = 1234;
    return plan;
}

// Only stdout is returned. The library calls and sleeps stay behind in the fake, where a test
// reads them after this returns, so a second run without ResetFake would add to the same log.
std::string RunPlan(const UpgradePlan& plan) {
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunUpgrade(&plan, &lib, &clock, nullptr);
    return testing::internal::GetCapturedStdout();
}

// What one printer's turn prints after its serial line when no kind has an image.
const char kNothingNamed[] =
    "No usb downloadFile...\nNo main downloadFile...\nNo dsp downloadFile...\n"
    "No Table downloadFile...\n\n";

// The text between the enumeration and the first printer's turn; it is printed for zero printers
// too.
std::string Counts(int n) {
    const std::string count = std::to_string(n);
    return "\nStart download.(Number of printers connected = " + count + ")\n\nDetected " + count +
           " printer(s)\nStart downloading...\n";
}

// The library calls of the run's own groups.
const std::string kEnumerate = "PrnOpen selector=-1; PrnGetPrinterList; PrnClose";
// The library counts printers from 0 while the console counts from 1, so Select(0) goes with
// "No1.".
std::string Select(int number) {
    return "PrnOpen selector=-1; PrnSelectByNumber number=" + std::to_string(number) + "; PrnClose";
}

TEST_F(UpgradeRun, NoPrinterGivesTheCountLinesAndThePause) {
    Fake().serials = {};
    EXPECT_EQ(RunPlan(NothingNamed()), Counts(0));
    EXPECT_EQ(FakeTime().sleeps, std::vector<uint32_t>{1234});
    EXPECT_EQ(FakeLogText(), kEnumerate + "; Sleep ms=1234");
}

// The fake reports 300 printers but holds 128 serials. The last one taken has index 127, is shown
// as No128 and has the serial PRN10127 (10000 + 127).
TEST_F(UpgradeRun, MoreThan128PrintersAreTakenAs128) {
    Fake().serials.clear();
    for (int i = 0; i < 128; ++i) Fake().serials.push_back("PRN" + std::to_string(10000 + i));
    Fake().reportedCount = 300;
    const std::string out = RunPlan(NothingNamed());
    EXPECT_EQ(out.substr(0, Counts(128).size()), Counts(128));
    EXPECT_NE(out.find("\nNo128.  Printer S/N = [PRN10127] \n\n"), std::string::npos);
    EXPECT_EQ(out.find("No129."), std::string::npos);
    EXPECT_EQ(FakeLog().back(), "Sleep ms=1234");
    EXPECT_EQ(FakeLog()[FakeLog().size() - 3], "PrnSelectByNumber number=127");
    EXPECT_EQ(FakeLog()[FakeLog().size() - 2], "PrnClose");
}

TEST_F(UpgradeRun, SerialShownFromTheEnumerationEndsAtAZeroByte) {
    // The length 8 counts the zero byte and the four letters after it; without it the string would
    // end at "QX4" and the case would test nothing.
    Fake().serials = {std::string("QX4\0ABCD", 8), "QX400002"};
    EXPECT_EQ(RunPlan(NothingNamed()), Counts(2) + "\nNo1.  Printer S/N = [QX4] \n\n" +
                                           kNothingNamed + "\nNo2.  Printer S/N = [QX400002] \n\n" +
                                           kNothingNamed);
    EXPECT_EQ(FakeLogText(), kEnumerate + "; " + Select(0) + "; " + Select(1) + "; Sleep ms=1234");
}

// The closing pause is expected after each of these failures, just as after a full run.
TEST_F(UpgradeRun, FailuresOfTheRunsOwnStepsEndTheRun) {
    struct FailCase {
        const char* what;
        void (*arrange)();
        std::string output;
        std::string log;  // before the closing pause
    };
    // Each open takes the next entry of openResults: in {1, 1, 0} the enumeration and the first
    // printer succeed and the second printer's open fails. A failed open is still followed by a
    // close, which the fake logs as out of order.
    const FailCase cases[] = {
        {"enumeration open", [] { Fake().openResults = {0}; },
         "Error: Cannot open the USB port(1004)\n", "PrnOpen selector=-1; PrnClose [out of order]"},
        {"open before the second printer",
         [] {
             Fake().openResults = {1, 1, 0};
         },
         Counts(2) + "\nNo1.  Printer S/N = [SERIAL01] \n\n" + kNothingNamed +
             "Error: Cannot open the USB port(1004)\n",
         kEnumerate + "; " + Select(0) + "; PrnOpen selector=-1; PrnClose [out of order]"},
        {"selection by number", [] { Fake().selectNumberOffset = 1; },
         Counts(2) + "Error: The printer cannot be recognized(2000)\n",
         kEnumerate + "; " + Select(0)},
    };
    for (const FailCase& c : cases) {
        // The reset comes before arrange, which would otherwise lose its settings.
        ResetFake();
        c.arrange();
        EXPECT_EQ(RunPlan(NothingNamed()), c.output) << c.what;
        EXPECT_EQ(FakeLogText(), c.log + "; Sleep ms=1234") << c.what;
        EXPECT_EQ(FakeTime().sleeps, std::vector<uint32_t>{1234}) << c.what;
    }
}

}  // namespace
