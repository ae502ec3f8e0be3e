// How long an image step took when it last went well on this computer, for the estimates of a
// run to come ("about 3 min 10 s").
#ifndef QX40_RECORD_STEP_DURATIONS_H
#define QX40_RECORD_STEP_DURATIONS_H

#include <stdint.h>

#include "printerlib/image_kinds.h"
#include "settings/upgrade_plan.h"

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

// As LastStepTimesOfKinds, the durations alone.
int LastStepDurations(const UpgradePlan* plan, int64_t (&milliseconds)[kImageKindCount]);

#endif
