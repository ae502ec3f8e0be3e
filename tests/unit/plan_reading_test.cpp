// A plan reads the history once, at its start: the printers an earlier run left half-written and
// the times of its estimates come from the same reading, one state of the file.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "platform/platform.h"
#include "record/run_record.h"
#include "support/test_files.h"
#include "text/json_line.h"
#include "unit/fake_library.h"
#include "unit/one_image_plan.h"
#include "upgrade/upgrade_preview.h"

namespace {

class PlanReading : public FakeLibraryTest {};

std::string StepRecord(const char* what, const char* run, const char* serialHex,
                       const std::string& rest) {
    return std::string("{\"record\": \"") + what + "\", \"run\": \"" + run +
           "\", \"time\": \"2026-12-01T08:00:00.000Z\", \"serial\": \"SERIAL\", \"serial_hex\": "
           "\"" +
           serialHex + "\", \"kind\": \"USB\"" + rest + "}\n";
}

TEST_F(PlanReading, TheHalfWrittenPrintersAndTheEstimatesComeFromTheReadingAtTheStart) {
    const std::string dir = MakeTestDir("plan-reading");
    const std::string image = dir + "/USB.fw";
    UpgradePlan plan = OneImagePlan(kImageUsb, image, 1);
    const std::string history = dir + "/history.jsonl";
    snprintf(plan.historyPath, sizeof plan.historyPath, "%s", history.c_str());
    snprintf(plan.reportPath, sizeof plan.reportPath, "None");
    plan.preview = 1;
    char full[2 * kPathBufferSize];
    PlatformFullPath(image.c_str(), full, sizeof full);
    char computer[256];
    PlatformComputerName(computer, sizeof computer);
    // SERIAL01 took its USB image in 3 min 10 s; an earlier run stopped while SERIAL02 took it.
    const std::string pending = ", \"computer\": " + JsonQuoted(computer) +
                                ", \"image\": {\"path\": " + JsonQuoted(full) +
                                ", \"size\": 3000}, \"before\": null, \"expected\": null";
    WriteFile(history,
              StepRecord("pending", "r1", "53455249414c3031", pending) +
                  StepRecord("done", "r1", "53455249414c3031", ", \"duration_ms\": 190000") +
                  StepRecord("pending", "r2", "53455249414c3032", pending));
    Fake().serials = {"SERIAL01", "SERIAL02"};
    static RunRecord record;
    ASSERT_EQ(RecordRunStart(&record, &plan), 1);
    // What the file holds once the plan has started is not what the plan tells.
    WriteFile(history, "");
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunPreview(&plan, &lib, &clock, &record);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("; about 3 min 10 s."), std::string::npos) << out;
    EXPECT_NE(out.find("may be half-written"), std::string::npos) << out;
}

}  // namespace
