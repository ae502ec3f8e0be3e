// Where the run looks at an interrupt: a download once started is completed and ended, nothing
// is called after the current group's close, and no closing pause follows.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "steps/rewrite_wait.h"
#include "support/test_files.h"
#include "support/transcript.h"
#include "unit/fake_library.h"
#include "upgrade/upgrade_run.h"

namespace {

class InterruptPoints : public FakeLibraryTest {};

const std::string kStopped = transcript::Stopped();
const std::string kRewriting = transcript::StillRewriting();

struct RunRecord {
    std::string output;
    std::vector<std::string> log;
};

// All four images, small, in a folder of their own; two printers; done at every first query.
UpgradePlan FourImagePlan() {
    static const std::string dir = MakeTestDir("interrupt-points");
    const char* const names[kImageKindCount] = {"usb.fw", "main.fw", "dsp.fw", "table.fw"};
    const size_t sizes[kImageKindCount] = {5000, 3000, 2000, 1000};
    UpgradePlan plan = {};
    for (int k = 0; k < kImageKindCount; ++k) {
        ImageSlot* slot = PlanSlot(&plan, ImageKind(k));
        const std::string path = dir + "/" + names[k];
        WriteBytes(path, PatternBytes(sizes[k], static_cast<uint32_t>(k + 1)));
        snprintf(slot->path, sizeof slot->path, "%s", path.c_str());
        slot->size = static_cast<int32_t>(sizes[k]);
    }
    plan.usbWaitTime = 999;
    plan.dispWaitTime = 1234;
    return plan;
}

RunRecord RunInterruptedAt(size_t call) {
    static const UpgradePlan plan = FourImagePlan();
    ResetFake();
    FakeTime().interruptAtEntry = call;
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunUpgrade(&plan, &lib, &clock, nullptr);
    return RunRecord{testing::internal::GetCapturedStdout(), FakeLog()};
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The bytes a started download promised: the sizes of the log's starts that were not refused.
size_t StartedBytes(const std::vector<std::string>& log) {
    size_t total = 0;
    for (const std::string& entry : log) {
        if (StartsWith(entry, "PrnStartDownload") && !EndsWith(entry, "[out of order]")) {
            total += std::stoul(entry.substr(entry.rfind("size=") + 5));
        }
    }
    return total;
}

TEST_F(InterruptPoints, EveryCallOfACleanRunInterruptedInTurn) {
    const RunRecord clean = RunInterruptedAt(0);
    ASSERT_EQ(clean.log.back(), "Sleep ms=1234");
    for (size_t call = 1; call <= clean.log.size(); ++call) {
        const RunRecord run = RunInterruptedAt(call);
        SCOPED_TRACE("interrupted at " + std::to_string(call) + ": " + clean.log[call - 1]);
        // Up to the interrupt the run is the clean one; from there it goes on to the current
        // group's close (or the current sleep) and stops.
        ASSERT_GE(run.log.size(), call);
        EXPECT_EQ(std::vector<std::string>(run.log.begin(), run.log.begin() + call),
                  std::vector<std::string>(clean.log.begin(), clean.log.begin() + call));
        size_t last = call - 1;
        while (last < run.log.size() && run.log[last] != "PrnClose" &&
               !StartsWith(run.log[last], "Sleep")) {
            ++last;
        }
        EXPECT_EQ(run.log.size(), last + 1);
        // Every download that began was taken whole and ended before the close.
        EXPECT_EQ(Fake().received.size(), StartedBytes(run.log));
        for (size_t i = 0; i < run.log.size(); ++i) {
            if (StartsWith(run.log[i], "PrnStartDownload")) {
                size_t j = i + 1;
                while (j < run.log.size() && StartsWith(run.log[j], "PrnSendData")) ++j;
                ASSERT_LT(j + 1, run.log.size());
                EXPECT_EQ(run.log[j], "PrnEndDownload");
                EXPECT_EQ(run.log[j + 1], "PrnClose");
            }
            // The one call out of order: the end of download mode in the clean-up of a transfer
            // stopped before its start.
            if (EndsWith(run.log[i], "[out of order]")) {
                EXPECT_EQ(run.log[i], "PrnEndDownload [out of order]");
            }
        }
        // The stop is said once, and never in place of a completed run's pause.
        const bool duringPause = call == clean.log.size();
        EXPECT_EQ(run.output.find(kStopped) != std::string::npos, !duringPause);
        if (!duringPause) {
            EXPECT_EQ(run.output.find(kStopped), run.output.rfind(kStopped));
        }
    }
}

struct StopCase {
    const char* what;
    const char* entry;  // the clean run's log entry the interrupt comes in
    int occurrence;     // which one of them, from 1
    bool rewriting;     // the printer may still be writing its flash
    const char* lastOutput;
};

TEST_F(InterruptPoints, TheStopSaysWhetherAPrinterMayStillBeRewriting) {
    const RunRecord clean = RunInterruptedAt(0);
    const StopCase cases[] = {
        {"listing", "PrnGetPrinterList", 1, false, "Start downloading...\n"},
        {"selection by number", "PrnSelectByNumber number=0", 1, false,
         "Printer S/N = [SERIAL01] \n\n"},
        {"USB transfer", "PrnSendData offered=4096", 1, true,
         "Finished.                                                     \n"},
        {"USB countdown", "Sleep ms=500", 1, true, "Remaining 0 sec.  \r"},
        {"MAIN transfer", "PrnStartDownload kind=1 reset=0 size=3000", 1, true,
         "Finished.                                                  \n"},
        {"MAIN wait", "PrnSelectBySerial serial=53455249414c3031", 3, true,
         "Finished.                                                  \n"},
        {"readout", "PrnGetInfo tag=3 capacity=267", 1, false, "Version       = 00.00 \n\n"},
        {"second printer's selection", "PrnSelectByNumber number=1", 1, false,
         "Printer S/N = [SERIAL02] \n\n"},
    };
    for (const StopCase& c : cases) {
        size_t call = 0;
        for (int seen = 0; call < clean.log.size() && seen < c.occurrence; ++call) {
            if (clean.log[call] == c.entry) ++seen;
        }
        const RunRecord run = RunInterruptedAt(call);
        const std::string stop = kStopped + (c.rewriting ? kRewriting : "");
        EXPECT_TRUE(EndsWith(run.output, c.lastOutput + stop)) << c.what << "\n" << run.output;
    }
}

TEST_F(InterruptPoints, AFailingStatusQueryPausesAndAnInterruptLeavesTheWait) {
    Fake().statusResults = {0, 0, 0, 0, 0, 0};
    FakeTime().interruptAtEntry = 7;  // the second query's pause
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    EXPECT_EQ(WaitForRewrite(SerialOf("SERIAL01"), kImageMain, &lib, &clock, 0),
              kStepInterrupted);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(FakeLogText(),
              "PrnOpen selector=-1; PrnGetPrinterList; PrnSelectBySerial serial=53455249414c3031; "
              "PrnGetStatus; Sleep ms=100; PrnGetStatus; Sleep ms=100; PrnClose");
}

}  // namespace
