// The run's own steps over a scripted library: enumeration, selection by number, the end of the
// run on failures and the closing pause.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fake_library.h"
#include "upgrade_run.h"

namespace {

std::vector<uint32_t> gSleeps;
uint32_t NoTicks() {
    return 0;
}
void RecordSleep(uint32_t ms) {
    gSleeps.push_back(ms);
}

UpgradePlan NothingNamed() {
    UpgradePlan plan = {};
    for (int k = 0; k < kImageKindCount; ++k) strcpy(PlanSlot(&plan, ImageKind(k))->path, "None");
    plan.usbWaitTime = 30000;
    plan.dispWaitTime = 1234;
    return plan;
}

std::string RunPlan(const UpgradePlan& plan) {
    gSleeps.clear();
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock{NoTicks, RecordSleep, nullptr};
    testing::internal::CaptureStdout();
    RunUpgrade(&plan, &lib, &clock, nullptr);
    return testing::internal::GetCapturedStdout();
}

const char kNothingNamed[] =
    "No usb downloadFile...\nNo main downloadFile...\nNo dsp downloadFile...\n"
    "No Table downloadFile...\n\n";

std::string Counts(int n) {
    const std::string count = std::to_string(n);
    return "\nStart download.(Number of printers connected = " + count + ")\n\nDetected " + count +
           " printer(s)\nStart downloading...\n";
}

TEST(UpgradeRun, NoPrinterGivesTheCountLinesAndThePause) {
    ResetFake();
    Fake().serials = {};
    EXPECT_EQ(RunPlan(NothingNamed()), Counts(0));
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{1234});
    EXPECT_EQ(FakeLogText(), "Open List Close");
}

TEST(UpgradeRun, MoreThan128PrintersAreTakenAs128) {
    ResetFake();
    Fake().serials.assign(128, "PRINTERX");
    Fake().reportedCount = 300;
    const std::string out = RunPlan(NothingNamed());
    EXPECT_EQ(out.substr(0, Counts(128).size()), Counts(128));
    EXPECT_NE(out.find("\nNo128.  Printer S/N = [PRINTERX] \n\n"), std::string::npos);
    EXPECT_EQ(out.find("No129."), std::string::npos);
    EXPECT_EQ(FakeLog().back(), "Close");
    EXPECT_EQ(FakeLog()[FakeLog().size() - 2], "SelectByNumber127");
}

TEST(UpgradeRun, SerialShownFromTheEnumerationEndsAtAZeroByte) {
    ResetFake();
    Fake().serials = {std::string("QX4\0ABCD", 8), "QX400002"};
    EXPECT_EQ(RunPlan(NothingNamed()), Counts(2) + "\nNo1.  Printer S/N = [QX4] \n\n" +
                                           kNothingNamed + "\nNo2.  Printer S/N = [QX400002] \n\n" +
                                           kNothingNamed);
    EXPECT_EQ(FakeLogText(),
              "Open List Close Open SelectByNumber0 Close Open SelectByNumber1 Close");
}

TEST(UpgradeRun, FailuresOfTheRunsOwnStepsEndTheRun) {
    struct FailCase {
        const char* what;
        void (*arrange)();
        std::string output;
        const char* log;
    };
    const FailCase cases[] = {
        {"enumeration open", [] { Fake().openResults = {0}; },
         "Error: Cannot open the USB port(1004)\n", "Open Close"},
        {"open before the second printer",
         [] {
             Fake().openResults = {1, 1, 0};
         },
         Counts(2) + "\nNo1.  Printer S/N = [SERIAL01] \n\n" + kNothingNamed +
             "Error: Cannot open the USB port(1004)\n",
         "Open List Close Open SelectByNumber0 Close Open Close"},
        {"selection by number", [] { Fake().selectNumberOffset = 1; },
         Counts(2) + "Error: The printer cannot be recognized(2000)\n",
         "Open List Close Open SelectByNumber0 Close"},
    };
    for (const FailCase& c : cases) {
        ResetFake();
        c.arrange();
        EXPECT_EQ(RunPlan(NothingNamed()), c.output) << c.what;
        EXPECT_EQ(FakeLogText(), c.log) << c.what;
        EXPECT_EQ(gSleeps, std::vector<uint32_t>{1234}) << c.what;
    }
}

}  // namespace
