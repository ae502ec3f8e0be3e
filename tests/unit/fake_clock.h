// The one clock of the unit tests: a tick count the test sets and that moves only as the test
// says, sleeps that take no time but are recorded (and noted in the fake library's log, among
// its calls), and an optional point at which the run is interrupted.
#ifndef QX40_TESTS_FAKE_CLOCK_H
#define QX40_TESTS_FAKE_CLOCK_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/platform.h"

struct FakeClockScript {
    uint32_t ticks = 0;            // what the next reading answers
    uint32_t stepPerReading = 0;   // further milliseconds that pass at each reading
    std::vector<uint32_t> sleeps;  // every sleep taken, in order; each moves the ticks on
    size_t interruptAtEntry = 0;   // the run is interrupted once the fake library's log holds
                                   // this many entries (from 1); 0 = never
};

// The clock's script, fresh for each test (ResetFake).
FakeClockScript& FakeTime();

// The clock as the tool takes it.
PlatformClock FakeClock();

#endif
