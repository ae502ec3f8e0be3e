// A side-by-side run interrupted while a printer rewrites its image: the step under way ends as
// interrupted, in the report's times and in the history, whose pending record gets its end.
#include <gtest/gtest.h>

#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "support/test_files.h"
#include "text/json_line.h"
#include "unit/fake_library.h"
#include "unit/one_image_plan.h"
#include "upgrade/parallel_run.h"

namespace {

class StoppedRewrite : public FakeLibraryTest {};

// The history's records, each as "pending MAIN".
std::vector<std::string> Records(const std::string& path) {
    std::istringstream lines(ReadFile(path));
    std::vector<std::string> records;
    for (std::string line; std::getline(lines, line);) {
        JsonValue record;
        if (!ReadJsonObject(line, &record)) continue;
        const std::string kind = JsonFieldText(&record, "kind");
        records.push_back(JsonFieldText(&record, "record") + (kind.empty() ? "" : " " + kind));
    }
    return records;
}

// MAIN only, side by side, its history in `dir`, no report file.
UpgradePlan MainOnlyPlan(const std::string& dir) {
    UpgradePlan plan = OneImagePlan(kImageMain, dir + "/main.fw", 2);
    snprintf(plan.reportPath, sizeof plan.reportPath, "None");
    snprintf(plan.historyPath, sizeof plan.historyPath, "%s/history.jsonl", dir.c_str());
    plan.parallel = 1;
    return plan;
}

// The run of one printer busy for a minute after its image, interrupted once the fake library's
// log holds `interruptAt` entries (0: never), into `record`.
void RunInterruptedAt(const UpgradePlan& plan, size_t interruptAt, RunRecord* record) {
    ResetFake();
    Fake().serials = {"SERIAL01"};
    Fake().busyUntil = 60000;
    FakeTime().interruptAtEntry = interruptAt;
    remove(plan.historyPath);
    ASSERT_EQ(RecordRunStart(record, &plan), 1);
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    testing::internal::CaptureStdout();
    RunParallelUpgrade(&plan, &lib, &clock, record);
    testing::internal::GetCapturedStdout();
}

TEST_F(StoppedRewrite, TheStepUnderWayEndsInterruptedInTheReportAndTheHistory) {
    const UpgradePlan plan = MainOnlyPlan(MakeTestDir("stopped-rewrite"));
    static RunRecord record;
    // The clean run, for its first status query of the rewrite wait.
    RunInterruptedAt(plan, 0, &record);
    size_t query = 0;
    for (size_t i = 0; i < FakeLog().size() && query == 0; ++i) {
        if (FakeLog()[i].compare(0, 12, "PrnGetStatus") == 0) query = i + 1;
    }
    ASSERT_GT(query, 0u);
    RunInterruptedAt(plan, query, &record);
    const PrinterReport& printer = record.report.printers[0];
    EXPECT_EQ(printer.outcome, kReportPrinterInterrupted);
    EXPECT_EQ(printer.steps[kImageMain], kReportStepSent);
    EXPECT_NE(printer.stepEnded[kImageMain][0], '\0');
    const std::vector<std::string> expected = {"pending MAIN", "interrupted MAIN"};
    EXPECT_EQ(Records(plan.historyPath), expected);
}

}  // namespace
