/*
 * Finds in the run history how long an image step last took. LastStepDuration goes through the
 * records once, in their order: a pending record that SameImage accepts has its step key
 * remembered, and a done record counts only when its key is already there. A pending record must
 * therefore stand before its done record.
 */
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
    // A given hash decides alone: the same image moved to another path still matches, and a
    // changed file at the old path does not.
    if (slot->hasSha256) {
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
    const ImageSlot* slot = PlanSlotConst(plan, kind);
    char path[kPathBufferSize];
    char reason[256];
    HistoryRecords held;
    // Any answer but 1 for the path, or a history that cannot be read, means no estimate, and
    // *milliseconds stays untouched.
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
            if (JsonFieldWhole(&record, "duration_ms", &took) && took >= 0) {
                *milliseconds = took;
                // The search goes on, so a later step replaces an earlier one: 200000 ms and then
                // 190000 ms answer 190000. A done record without a usable duration leaves the
                // earlier value standing.
                found = 1;
            }
        }
    }
    return found;
}
