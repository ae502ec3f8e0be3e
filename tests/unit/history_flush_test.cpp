// An image step's pending record is on the disk before the download mode it announces begins: a
// power cut during the image then leaves it in the history, for the next run to say that the
// printer may be half-written. The flush is the platform's, seen through its seam among the fake
// library's calls; a test cannot cut the power.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_seams.h"
#include "record/run_record.h"
#include "support/test_files.h"
#include "text/json_line.h"
#include "unit/fake_library.h"
#include "upgrade/parallel_run.h"
#include "upgrade/upgrade_run.h"

namespace {

PlatformSeams gSystem;
std::string gHistory;  // the file the run keeps its history in

// The last record of the history, as "pending USB"; what it is and its kind.
std::string LastRecord() {
    std::istringstream lines(ReadFile(gHistory));
    std::string last;
    for (std::string line; std::getline(lines, line);) last = line;
    JsonValue record;
    if (!ReadJsonObject(last, &record)) return "no record";
    return JsonFieldText(&record, "record") + " " + JsonFieldText(&record, "kind");
}

// The system's flush, noted in the fake library's log with the record it put on the disk.
int NotedFlush(intptr_t file) {
    const int flushed = gSystem.flushFile(file);
    FakeLog().push_back("Flush " + LastRecord());
    return flushed;
}

// USB and MAIN images, the run's history in `history`.
UpgradePlan UsbAndMainPlan(const std::string& dir, const std::string& history, int parallel) {
    UpgradePlan plan = {};
    for (int k = 0; k < kImageKindCount; ++k) {
        snprintf(PlanSlot(&plan, ImageKind(k))->path, kPathBufferSize, "None");
    }
    const ImageKind kinds[] = {kImageUsb, kImageMain};
    for (const ImageKind kind : kinds) {
        ImageSlot* slot = PlanSlot(&plan, kind);
        const std::string path = dir + "/" + kImageKinds[kind].name + ".fw";
        WriteBytes(path, PatternBytes(3000, kind + 1));
        snprintf(slot->path, sizeof slot->path, "%s", path.c_str());
        slot->size = 3000;
    }
    snprintf(plan.historyPath, sizeof plan.historyPath, "%s", history.c_str());
    snprintf(plan.reportPath, sizeof plan.reportPath, "None");
    plan.parallel = parallel;
    return plan;
}

class HistoryFlush : public FakeLibraryTest {
protected:
    void SetUp() override {
        FakeLibraryTest::SetUp();
        gSystem = gPlatformSeams;
    }
    void TearDown() override { gPlatformSeams = gSystem; }
};

TEST_F(HistoryFlush, EveryPendingRecordIsOnTheDiskBeforeItsDownloadMode) {
    const std::string dir = MakeTestDir("history-flush");
    for (const int parallel : {0, 1}) {
        SCOPED_TRACE(parallel);
        ResetFake();
        Fake().serials = {"SERIAL01", "SERIAL02"};
        gHistory = dir + "/history-" + std::to_string(parallel) + ".jsonl";
        const UpgradePlan plan = UsbAndMainPlan(dir, gHistory, parallel);
        const PrinterLibrary lib = FakeLibrary();
        const PlatformClock clock = FakeClock();
        static RunRecord record;
        ASSERT_EQ(RecordRunStart(&record, &plan), 1);
        gPlatformSeams.flushFile = NotedFlush;
        testing::internal::CaptureStdout();
        if (parallel) {
            RunParallelUpgrade(&plan, &lib, &clock, &record);
        } else {
            RunUpgrade(&plan, &lib, &clock, &record);
        }
        testing::internal::GetCapturedStdout();
        gPlatformSeams = gSystem;
        // Each start of a download, with the last flush before it.
        std::vector<std::string> starts;
        std::string flushed = "no flush";
        for (const std::string& entry : FakeLog()) {
            if (entry.rfind("Flush ", 0) == 0) flushed = entry;
            if (entry.rfind("PrnStartDownload kind=", 0) != 0) continue;
            const int code = std::stoi(entry.substr(strlen("PrnStartDownload kind=")));
            const char* kind = "?";
            for (const auto& facts : kImageKinds) {
                if (facts.libraryCode == code) kind = facts.name;
            }
            starts.push_back(std::string(kind) + " after " + flushed);
        }
        // Side by side the printers' steps interleave as the link allows.
        std::sort(starts.begin(), starts.end());
        const std::vector<std::string> expected = {
            "MAIN after Flush pending MAIN", "MAIN after Flush pending MAIN",
            "USB after Flush pending USB", "USB after Flush pending USB"};
        EXPECT_EQ(starts, expected) << FakeLogText();
    }
}

}  // namespace
