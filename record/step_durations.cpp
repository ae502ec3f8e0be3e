/*
 * Finds the newest times of each image kind's finished steps in one pass over the history.
 * BeginDurationSearch fixes the images to look for, NoteDurationRecord takes the records one at a
 * time, and DurationSearchTimes copies out the result. A pending record that took the image puts
 * its step key in `taking`, and a done record counts only if its key is there, so the records must
 * come in file order.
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
    // A step of a run whose settings gave no digest is known by where the image lay.
    if (slot->hasSha256 && JsonField(image, "sha256") != nullptr) {
        // Once both sides give a digest it alone decides: a different image saved under the same
        // path with the same size does not match.
        char hex[kSha256HexLength + 1];
        Sha256ToHex(slot->sha256, hex);
        return JsonFieldText(image, "sha256") == hex;
    }
    int64_t size = -1;
    return JsonFieldText(image, "path") == fullPath && JsonFieldWhole(image, "size", &size) &&
           size == slot->size;
}

}  // namespace

void NoteDurationRecord(const JsonValue* record, void* context) {
    DurationSearch* search = static_cast<DurationSearch*>(context);
    const std::string what = JsonFieldText(record, "record");
    // A rehearsal's simulated printers take no time a real one would; its run comes first.
    if (what == "run") {
        const std::string rehearsal = RehearsalRunOf(record);
        if (!rehearsal.empty()) search->rehearsals.insert(rehearsal);
        return;
    }
    if (what != "pending" && what != "done") return;
    const std::string key = HistoryStepKey(record);
    for (int k = 0; k < kImageKindCount; ++k) {
        KindDurations* kind = &search->kinds[k];
        if (kind->slot == nullptr) continue;
        if (what == "pending") {
            if (search->rehearsals.count(JsonFieldText(record, "run")) == 0 &&
                SameImage(record, kind->slot, static_cast<ImageKind>(k), search->computer,
                          kind->fullPath)) {
                kind->taking.insert(key);
            }
        } else if (kind->taking.count(key) > 0) {
            int64_t took = 0;
            int64_t sent = -1;
            if (JsonFieldWhole(record, "duration_ms", &took) && took >= 0) {
                // A transfer share that is missing, negative or longer than the step loses only
                // itself: with took 190000 and sent 200000, the times become 190000 and -1.
                if (!JsonFieldWhole(record, "sent_ms", &sent) || sent < 0 || sent > took) {
                    sent = -1;
                }
                // Each later match overwrites the earlier one, which leaves the newest; a done
                // record without a usable duration keeps the times found before it.
                kind->times = StepTimes{took, sent};
            }
        }
    }
}

// The sets are not emptied here, so each search needs a fresh DurationSearch. The slots are kept
// as pointers and must stay valid until the last record is noted.
int BeginDurationSearch(const UpgradePlan* plan, DurationSearch* search) {
    PlatformComputerName(search->computer, sizeof search->computer);
    bool any = false;
    for (int k = 0; k < kImageKindCount; ++k) {
        KindDurations* kind = &search->kinds[k];
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        kind->slot = SlotNamesImage(slot) ? slot : nullptr;
        // Set before the skip below, so that a kind without an image also reads as -1.
        kind->times = StepTimes{-1, -1};
        if (kind->slot == nullptr) continue;
        any = true;
        PlatformFullPath(slot->path, kind->fullPath, sizeof kind->fullPath);
    }
    return any ? 1 : 0;
}

int DurationSearchTimes(const DurationSearch* search, StepTimes (&times)[kImageKindCount]) {
    int found = 0;
    for (int k = 0; k < kImageKindCount; ++k) {
        times[k] = search->kinds[k].times;
        if (times[k].milliseconds >= 0) found = 1;
    }
    return found;
}

int LastStepTimesOfKinds(const UpgradePlan* plan, StepTimes (&times)[kImageKindCount]) {
    // Filled first, so every early return leaves -1 in each kind; times gathered before a failed
    // read are dropped.
    for (StepTimes& each : times) each = StepTimes{-1, -1};
    char path[kPathBufferSize];
    char reason[256];
    if (PlanHistoryPath(plan, path, reason, sizeof reason) != 1) return 0;
    DurationSearch search;
    HistoryShape shape;
    if (!BeginDurationSearch(plan, &search) ||
        ReadHistoryFile(path, NoteDurationRecord, &search, &shape, reason, sizeof reason) !=
            kHistoryRead) {
        return 0;
    }
    return DurationSearchTimes(&search, times);
}

int LastStepDurations(const UpgradePlan* plan, int64_t (&milliseconds)[kImageKindCount]) {
    StepTimes times[kImageKindCount];
    const int found = LastStepTimesOfKinds(plan, times);
    // Copied even when nothing was found, since the times are then all -1.
    for (int k = 0; k < kImageKindCount; ++k) milliseconds[k] = times[k].milliseconds;
    return found;
}

int LastStepTimes(const UpgradePlan* plan, ImageKind kind, StepTimes* times) {
    StepTimes each[kImageKindCount];
    // The answer 1 may be owed to another kind, so this kind's own time is tested too; on 0
    // `*times` stays untouched.
    if (!LastStepTimesOfKinds(plan, each) || each[kind].milliseconds < 0) return 0;
    *times = each[kind];
    return 1;
}

int LastStepDuration(const UpgradePlan* plan, ImageKind kind, int64_t* milliseconds) {
    StepTimes times;
    if (!LastStepTimes(plan, kind, &times)) return 0;
    *milliseconds = times.milliseconds;
    return 1;
}
