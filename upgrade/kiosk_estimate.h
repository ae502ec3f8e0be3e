// How long a kiosk's whole upgrade would take, from how long each image last took on this
// computer: the plan's estimate for the run as its settings would make it.
#ifndef QX40_UPGRADE_KIOSK_ESTIMATE_H
#define QX40_UPGRADE_KIOSK_ESTIMATE_H

#include <stdint.h>

#include <string>

#include "printerlib/image_kinds.h"
#include "record/step_durations.h"

// The time `printers` printers take that each take the images of the kinds `taken` marks, each
// kind's step lasting as `times` says (milliseconds -1: the history holds none). One after
// another, every printer's steps in turn. Side by side, the rewrites and countdowns overlap but
// the link carries one transfer at a time: one printer's steps, and the others' transfers
// (sentMilliseconds; -1: unknown). Answers 1 with *total; 0 for fewer than two printers, no
// image, or a time the history does not hold.
int KioskTotal(const StepTimes times[kImageKindCount], const int taken[kImageKindCount],
               int printers, int sideBySide, int64_t* total);

// "In all about 6 min 20 s, one after another." or "In all about 3 min 40 s, side by side."
std::string KioskTotalLine(int64_t total, int sideBySide);

#endif
