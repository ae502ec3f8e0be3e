// The choice of the next library group when the printers go side by side: of the printers that
// are due, the one whose use of the link comes first (a transfer before a status cycle before a
// readout), and among those of one use the one that has waited longest; when none is due, the
// tick count at which the run is to wake.
#ifndef QX40_UPGRADE_GROUP_CHOICE_H
#define QX40_UPGRADE_GROUP_CHOICE_H

#include <stddef.h>
#include <stdint.h>

// What a printer's next group does on the link, in the order the link takes them. A printer
// counting down after its USB image waits on itself alone: kUseNone.
enum LinkUse { kUseTransfer = 0, kUsePoll = 1, kUseReadout = 2, kUseNone = 3 };

// One printer as the choice sees it.
typedef struct LaneDue {
    LinkUse use;
    bool finished;     // its steps are over: it neither goes nor wakes the run
    uint32_t readyAt;  // the tick count from which its next group may run
} LaneDue;

typedef struct GroupChoice {
    int lane;       // the index of the printer whose group goes next, or -1 when none is due
    bool waiting;   // a printer whose steps are not over is not yet due
    uint32_t wake;  // then the first tick count at which one will be; otherwise `now`
} GroupChoice;

// True once the tick count `now` has reached `at`, wrap-safe.
bool TickReached(uint32_t at, uint32_t now);

// A printer's status cycles keep to a grid of `interval` ms from `origin` (the end of its
// transfer), so that a cycle held up by another printer's group shifts none of the later ones:
// the tick count of the first point of the grid at least `leastGap` ms after a cycle that began
// at `polled`. A cycle before the origin (none is) answers the origin.
uint32_t NextPollTick(uint32_t origin, uint32_t polled, uint32_t interval, uint32_t leastGap);

// The choice among `count` printers at the tick count `now`. A printer that is due but has no
// use of the link (a countdown that is over) is neither chosen nor waited for.
GroupChoice ChooseGroup(const LaneDue* lanes, size_t count, uint32_t now);

#endif
