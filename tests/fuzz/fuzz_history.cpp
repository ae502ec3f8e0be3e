// Fuzz target: every reader of the history file over arbitrary bytes, the file as a run, a plan
// and --history read it, and the trim that rewrites it. Whatever the file holds, each keeps no
// more than its bound and names no more unfinished steps than it may.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "record/history_file.h"
#include "record/history_listing.h"
#include "record/run_history.h"
#include "record/step_durations.h"
#include "settings/upgrade_plan.h"
#include "support/test_files.h"

namespace {

// The history at its default place under a state folder of the target's own.
std::string HistoryPath() {
    static const std::string path = [] {
        const std::string state = FuzzScratchFile("state");
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        std::filesystem::create_directories(state + "/qx40fwup");
        return state + "/qx40fwup/history.jsonl";
    }();
    return path;
}

void ReadAsAReaderDoes(const std::string& path) {
    HistoryReader reader;
    char reason[256];
    if (OpenHistoryReader(path.c_str(), &reader, reason, sizeof reason) != kHistoryRead) abort();
    JsonValue record;
    std::string line;
    while (NextHistoryRecord(&reader, &record, &line) == 1) {
        if (line.size() > kHistoryLongestLine || reader.chunk.size() > kHistoryChunk) abort();
    }
    CloseHistoryReader(&reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = HistoryPath();
    if (freopen(FuzzScratchFile("out.txt").c_str(), "w", stdout) == nullptr) abort();
    FuzzWriteFile(path, data, size);
    ReadAsAReaderDoes(path);
    PrintHistory(nullptr);

    static UpgradePlan plan;
    LoadDefaultPlan(&plan, 0);
    snprintf(plan.historyPath, sizeof plan.historyPath, "%s", path.c_str());
    for (int k = 0; k < kImageKindCount; ++k) {
        ImageSlot* slot = PlanSlot(&plan, static_cast<ImageKind>(k));
        snprintf(slot->path, sizeof slot->path, "/fw/%d.fw", k);
        slot->size = 4096;
    }
    int64_t durations[kImageKindCount];
    LastStepDurations(&plan, durations);

    // A plan reads the steps left open and its estimates' times in one reading.
    static RunHistory history;
    history = RunHistory();
    plan.preview = 1;
    OpenRunHistory(&history, &plan);
    if (history.unfinishedCount > kMaxUnfinishedSteps || history.kept) abort();
    plan.preview = 0;
    history = RunHistory();
    OpenRunHistory(&history, &plan);
    if (history.unfinishedCount > kMaxUnfinishedSteps) abort();
    // A file over its bound is trimmed on the next append.
    if (history.kept) {
        history.records = kHistoryMostRecords;
        char reason[256];
        AppendHistoryLine(&history, "{\"record\": \"end\"}", reason, sizeof reason);
        if (history.records > kHistoryKeptRecords + 1) abort();
    }
    fflush(stdout);
    return 0;
}
