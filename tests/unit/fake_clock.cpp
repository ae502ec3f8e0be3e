#include "unit/fake_clock.h"

#include <string>

#include "unit/fake_library.h"

namespace {

FakeClockScript gTime;

uint32_t ReadTicks() {
    const uint32_t now = gTime.ticks;
    gTime.ticks += gTime.stepPerReading;
    return now;
}

// Not a library call: the log shows it without a "Prn" name.
void Sleep(uint32_t ms) {
    gTime.sleeps.push_back(ms);
    gTime.ticks += ms;
    FakeLog().push_back("Sleep ms=" + std::to_string(ms));
}

int Interrupted() {
    return gTime.interruptAtEntry != 0 && FakeLog().size() >= gTime.interruptAtEntry ? 1 : 0;
}

}  // namespace

FakeClockScript& FakeTime() {
    return gTime;
}

PlatformClock FakeClock() {
    return PlatformClock{ReadTicks, Sleep, Interrupted};
}
