// The Windows console's control events, by calling the handler as the system would: Wine cannot
// raise the close, log-off and shut-down events. Each case runs in a process of its own (one
// ctest test), as the interrupt flag stays set.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_events.h"
#include "platform/platform.h"
#include "support/case_names.h"

namespace {

const char kNotice[] = "\nInterrupted: the upgrade stops at the next safe point.\n";

struct EventCase {
    const char* what;
    unsigned long event;
    int taken;
    int holds;  // the process is held until the tool's thread is done
    int typed;  // typed in the window: a window of its own then waits for Enter
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.what;
}

int gHolds = 0;
int gInterruptedWhenHeld = 0;

// Stands in for the wait for the tool's thread: the tool must already know of the interrupt.
void FakeHold() {
    ++gHolds;
    gInterruptedWhenHeld = PlatformInterrupted();
}

class ConsoleEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(ConsoleEvents, AreInterruptsAndHoldTheProcessWhenTheSystemEndsIt) {
    const EventCase& c = GetParam();
    PlatformWatchInterrupts();
    PlatformSetInterruptNotice(kNotice);
    PlatformSetConsoleEventHold(FakeHold);
    testing::internal::CaptureStdout();
    EXPECT_EQ(PlatformHandleConsoleEvent(c.event), c.taken);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.taken ? kNotice : "");
    EXPECT_EQ(PlatformInterrupted(), c.taken);
    EXPECT_EQ(PlatformInterruptTyped(), c.typed);
    EXPECT_EQ(gHolds, c.holds);
    EXPECT_EQ(gInterruptedWhenHeld, c.holds);
    PlatformSetConsoleEventHold(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleEvents,
                         ::testing::Values(EventCase{"Ctrl-C", kConsoleCtrlC, 1, 0, 1},
                                           EventCase{"Ctrl-Break", kConsoleCtrlBreak, 1, 0, 1},
                                           EventCase{"the window closed", kConsoleClose, 1, 1, 0},
                                           EventCase{"a log-off", kConsoleLogoff, 1, 1, 0},
                                           EventCase{"a shut-down", kConsoleShutdown, 1, 1, 0},
                                           EventCase{"an event of another kind", 3, 0, 0, 0}),
                         NameFromWhat());

}  // namespace
