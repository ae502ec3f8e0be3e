#include "upgrade/group_choice.h"

namespace {

// True when the tick count `a` comes before `b`, wrap-safe.
bool Before(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) < 0;
}

// True when `lane` goes before `best` on the link: a more urgent use, or the same use and a
// longer wait. A tie leaves the earlier printer in front.
bool GoesBefore(const LaneDue& lane, const LaneDue& best) {
    return lane.use < best.use || (lane.use == best.use && Before(lane.readyAt, best.readyAt));
}

}  // namespace

bool TickReached(uint32_t at, uint32_t now) {
    return static_cast<int32_t>(now - at) >= 0;
}

uint32_t NextPollTick(uint32_t origin, uint32_t polled, uint32_t interval, uint32_t leastGap) {
    const uint32_t earliest = polled + leastGap;
    if (Before(earliest, origin) || interval == 0) return origin;
    const uint32_t elapsed = earliest - origin;
    const uint32_t points = elapsed / interval + (elapsed % interval != 0 ? 1 : 0);
    return origin + points * interval;
}

GroupChoice ChooseGroup(const LaneDue* lanes, size_t count, uint32_t now) {
    GroupChoice choice = {-1, false, now};
    for (size_t i = 0; i < count; ++i) {
        const LaneDue& lane = lanes[i];
        if (lane.finished) continue;
        if (!TickReached(lane.readyAt, now)) {
            if (!choice.waiting || Before(lane.readyAt, choice.wake)) choice.wake = lane.readyAt;
            choice.waiting = true;
            continue;
        }
        if (lane.use == kUseNone) continue;
        if (choice.lane < 0 || GoesBefore(lane, lanes[choice.lane])) {
            choice.lane = static_cast<int>(i);
        }
    }
    return choice;
}
