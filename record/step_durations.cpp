#include "record/step_durations.h"

#include <set>
#include <string>

#include "platform/platform.h"
#include "record/history_file.h"

namespace {

// Whether a pending record took the plan's image of `kind` on this computer.
bool SameImage(const JsonValue* pending, const ImageSlot* slot, ImageKind kind,
               const std::string& computer, const char* fullPath) {
    if (JsonFieldText(pending, "kind") != kImageKinds[kind].name ||
        JsonFieldText(pending, "computer") != computer) {
        return false;
    }
    const JsonValue* image = JsonField(pending, "image");
    // A step of a run whose settings gave no digest is known by where the image lay.
    if (slot->hasSha256 && JsonField(image, "sha256") != nullptr) {
        char hex[kSha256HexLength + 1];
        Sha256ToHex(slot->sha256, hex);
        return JsonFieldText(image, "sha256") == hex;
    }
    int64_t size = -1;
    return JsonFieldText(image, "path") == fullPath && JsonFieldWhole(image, "size", &size) &&
           size == slot->size;
}

}  // namespace

int LastStepDuration(const UpgradePlan* plan, ImageKind kind, int64_t* milliseconds) {
    StepTimes times;
    if (!LastStepTimes(plan, kind, &times)) return 0;
    *milliseconds = times.milliseconds;
    return 1;
}

int LastStepTimes(const UpgradePlan* plan, ImageKind kind, StepTimes* times) {
    const ImageSlot* slot = PlanSlotConst(plan, kind);
    char path[kPathBufferSize];
    char reason[256];
    HistoryRecords held;
    if (!SlotNamesImage(slot) || PlanHistoryPath(plan, path, reason, sizeof reason) != 1 ||
        ReadHistoryFile(path, &held, reason, sizeof reason) != kHistoryRead) {
        return 0;
    }
    char computer[kComputerNameSize];
    PlatformComputerName(computer, sizeof computer);
    char fullPath[kPathBufferSize * 2];
    PlatformFullPath(slot->path, fullPath, sizeof fullPath);
    // A rehearsal's simulated printers take no time a real one would.
    const std::set<std::string> rehearsals = RehearsalRuns(held);
    std::set<std::string> taking;
    int found = 0;
    for (const JsonValue& record : held.records) {
        const std::string what = JsonFieldText(&record, "record");
        if (what == "pending" && rehearsals.count(JsonFieldText(&record, "run")) == 0 &&
            SameImage(&record, slot, kind, computer, fullPath)) {
            taking.insert(HistoryStepKey(&record));
        } else if (what == "done" && taking.count(HistoryStepKey(&record)) > 0) {
            int64_t took = 0;
            int64_t sent = -1;
            if (JsonFieldWhole(&record, "duration_ms", &took) && took >= 0) {
                if (!JsonFieldWhole(&record, "sent_ms", &sent) || sent < 0 || sent > took) {
                    sent = -1;
                }
                *times = StepTimes{took, sent};
                found = 1;
            }
        }
    }
    return found;
}
