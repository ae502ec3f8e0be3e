// The choice of the next library group side by side, on the fake clock: which printer is due,
// a transfer before a status cycle before a readout, the longest wait first among one use, and
// the tick count to wake at when none is due; every tick count compared across the wrap.
#include <gtest/gtest.h>

#include <vector>

#include "unit/fake_clock.h"
#include "unit/fake_library.h"
#include "upgrade/group_choice.h"

namespace {

const uint32_t kNearTheWrap = 0xFFFFFFF0u;

// A printer of a case, its readyAt given from `now`: negative, it has waited that many ms;
// positive, it is due in that many.
struct Lane {
    LinkUse use;
    int32_t at;
    bool finished = false;
};

struct Case {
    const char* what;
    uint32_t ticks;  // the fake clock's reading: now
    std::vector<Lane> lanes;
    int chosen;  // the printer whose group goes next, or -1
    bool waiting;
    int32_t wake;  // from now, when waiting
};

class GroupChoiceTest : public FakeLibraryTest {};

TEST_F(GroupChoiceTest, TakesTheMostUrgentUseThenTheLongestWaitOrTellsWhenToWake) {
    const Case cases[] = {
        {"a transfer before a status cycle before a readout",
         1000,
         {{kUseReadout, -900}, {kUsePoll, -600}, {kUseTransfer, -10}},
         2,
         false,
         0},
        {"a status cycle before a readout",
         1000,
         {{kUseReadout, -900}, {kUsePoll, 0}},
         1,
         false,
         0},
        {"among status cycles the longest wait",
         1000,
         {{kUsePoll, -100}, {kUsePoll, -300}, {kUsePoll, -200}},
         1,
         false,
         0},
        {"among readouts the longest wait",
         1000,
         {{kUseReadout, -5}, {kUseReadout, -6}},
         1,
         false,
         0},
        {"a tie goes to the earlier printer",
         1000,
         {{kUseTransfer, 0}, {kUseTransfer, 0}},
         0,
         false,
         0},
        {"a tie among status cycles too", 1000, {{kUsePoll, -250}, {kUsePoll, -250}}, 0, false, 0},
        {"a transfer not yet due beside a readout that is",
         1000,
         {{kUseTransfer, 50}, {kUseReadout, 0}},
         1,
         true,
         50},
        {"none due: the earliest to come wakes the run",
         1000,
         {{kUsePoll, 250}, {kUseTransfer, 40}, {kUseReadout, 90}},
         -1,
         true,
         40},
        {"a printer due in a millisecond is not due", 1000, {{kUseTransfer, 1}}, -1, true, 1},
        {"finished printers neither go nor wake",
         1000,
         {{kUseTransfer, -500, true}, {kUsePoll, 10, true}, {kUsePoll, 100}},
         -1,
         true,
         100},
        {"every printer finished: nothing waits",
         1000,
         {{kUseNone, -1, true}, {kUseReadout, 20, true}},
         -1,
         false,
         0},
        {"a countdown only sets the wake", 1000, {{kUseNone, 30}, {kUsePoll, -10}}, 1, true, 30},
        {"a countdown earlier than a status cycle",
         1000,
         {{kUsePoll, 250}, {kUseNone, 500}},
         -1,
         true,
         250},
        {"a countdown that is over is neither chosen nor waited for",
         1000,
         {{kUseNone, -5}},
         -1,
         false,
         0},
        {"the longest wait across the wrap", 0x10, {{kUsePoll, -11}, {kUsePoll, -32}}, 1, false, 0},
        {"a readyAt past the wrap is not yet due",
         kNearTheWrap,
         {{kUseTransfer, 32}, {kUseReadout, -3}},
         1,
         true,
         32},
        {"the first to come across the wrap wakes the run",
         kNearTheWrap,
         {{kUsePoll, 32}, {kUsePoll, 10}},
         -1,
         true,
         10},
        {"due on the wrap itself",
         kNearTheWrap + 16,
         {{kUsePoll, 0}, {kUseTransfer, 1}},
         0,
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTime().ticks = c.ticks;
        const uint32_t now = FakeClock().getTickCount();
        std::vector<LaneDue> lanes;
        for (const Lane& lane : c.lanes) {
            lanes.push_back(LaneDue{lane.use, lane.finished, now + static_cast<uint32_t>(lane.at)});
        }
        const GroupChoice choice = ChooseGroup(lanes.data(), lanes.size(), now);
        EXPECT_EQ(choice.lane, c.chosen);
        EXPECT_EQ(choice.waiting, c.waiting);
        EXPECT_EQ(choice.wake, c.waiting ? now + static_cast<uint32_t>(c.wake) : now);
    }
}

}  // namespace

// A printer's status cycles on its grid of 250 ms from the end of its transfer, the next at
// least 100 ms after a late one.
TEST_F(GroupChoiceTest, TheNextStatusCycleIsOnTheGridFromTheTransfersEnd) {
    const struct {
        const char* what;
        uint32_t origin;  // the transfer's end
        uint32_t polled;  // the cycle's start
        uint32_t next;
    } cases[] = {
        {"on time at the transfer's end", 1000, 1000, 1250},
        {"on time on a later point", 1000, 1500, 1750},
        {"late, but 100 ms before the next point", 1000, 1149, 1250},
        {"late by exactly 150 ms: 100 ms to go", 1000, 1150, 1250},
        {"too late for the next point: the one after", 1000, 1151, 1500},
        {"held up for several points: no drift", 1000, 1910, 2250},
        {"a grid across the wrap", kNearTheWrap, kNearTheWrap + 300, kNearTheWrap + 500},
        {"a cycle across the wrap", kNearTheWrap - 40, 0x20, kNearTheWrap - 40 + 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NextPollTick(c.origin, c.polled, 250, 100), c.next);
    }
}
