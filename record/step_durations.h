// How long an image step took when it last went well on this computer, for the estimates of a
// run to come ("about 3 min 10 s").
#ifndef QX40_RECORD_STEP_DURATIONS_H
#define QX40_RECORD_STEP_DURATIONS_H

#include <stdint.h>

#include <set>
#include <string>

#include "platform/platform.h"
#include "printerlib/image_kinds.h"
#include "settings/upgrade_plan.h"
#include "text/json_line.h"

// The duration, from its pending record to the end of its countdown or rewrite wait, of the
// newest `done` step of this computer in the history `plan` keeps that took the plan's image of
// `kind`: the same image by its SHA-256 when the settings and the step both give one, else by its
// full path and size. A rehearsal's steps do not count. Answers 1 with *milliseconds; 0 when the
// history holds none, cannot be read, or is off.
int LastStepDuration(const UpgradePlan* plan, ImageKind kind, int64_t* milliseconds);

// That step's times: its duration, and its transfer's share of it (sentMilliseconds, -1 when the
// step's record does not say, as a step of an older version's run).
typedef struct StepTimes {
    int64_t milliseconds;
    int64_t sentMilliseconds;
} StepTimes;

// As LastStepDuration, with both times of the step.
int LastStepTimes(const UpgradePlan* plan, ImageKind kind, StepTimes* times);

// The same for every kind at once, the history read once: each kind's times in times[kind], both
// -1 where there is none. Answers 1 when there is one at least.
int LastStepTimesOfKinds(const UpgradePlan* plan, StepTimes (&times)[kImageKindCount]);

// What a reading of the history keeps for those times: the rehearsals' runs, and for each kind
// the plan names, its image as the pending records tell it, the steps that took it, and the
// newest times of one done. A reader that reads the file for more than these hands each record
// to NoteDurationRecord as well.
typedef struct KindDurations {
    const ImageSlot* slot;  // null: the plan names no image of the kind
    char fullPath[kPathBufferSize * 2];
    std::set<std::string> taking;
    StepTimes times;  // -1 until one is found
} KindDurations;

typedef struct DurationSearch {
    char computer[256];  // the size of the history's kComputerNameSize
    std::set<std::string> rehearsals;
    KindDurations kinds[kImageKindCount];
} DurationSearch;

// A search for the times of `plan`'s images; answers 0 when the plan names none, so that there is
// nothing to look for.
int BeginDurationSearch(const UpgradePlan* plan, DurationSearch* search);

// One record of the history, in file order (a HistoryVisit of a DurationSearch).
void NoteDurationRecord(const JsonValue* record, void* context);

// The times found, each kind's in times[kind], both -1 where there is none; answers 1 when there
// is one at least.
int DurationSearchTimes(const DurationSearch* search, StepTimes (&times)[kImageKindCount]);

// As LastStepTimesOfKinds, the durations alone.
int LastStepDurations(const UpgradePlan* plan, int64_t (&milliseconds)[kImageKindCount]);

#endif
