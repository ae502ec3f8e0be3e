// A scripted stand-in for the printer library: a PrinterLibrary record of plain functions over
// one global script, with a log of the calls in order.
#ifndef QX40_TESTS_FAKE_LIBRARY_H
#define QX40_TESTS_FAKE_LIBRARY_H

#include <stdint.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform.h"
#include "printer_library.h"

struct FakeScript {
    std::vector<std::string> serials{"SERIAL01", "SERIAL02"};  // each padded to 8 bytes
    int reportedCount = -1;       // list count answered; -1 = the number of serials
    std::deque<int> openResults;  // results of the next opens; empty = succeed
    uint16_t openCode = 1004;
    int selectNumberOffset = 0;  // added to the number the selection answers
    uint16_t selectCode = 2000;
    bool selectSerialNull = false;
    bool selectSerialOther = false;  // answer a serial one byte off
    uint16_t startResult = 1;
    uint16_t startCode = 3200;
    std::deque<uint32_t> sendTakes;  // bytes taken by the next sends; empty = all offered
    std::deque<int> sendResults;     // results of the next sends; empty = succeed
    uint16_t sendCode = 2600;
    std::deque<int> statusResults;  // results of the next status queries; empty = succeed
    std::deque<uint16_t> statuses;  // statuses answered; empty = 0
    int infoResult = 1;
    uint8_t info[kEngineInfoLength] = {};
    uint32_t infoLengthBack = kEngineInfoLength;
    std::vector<uint8_t> received;  // bytes taken, in order
    size_t interruptAtCall = 0;     // the run is interrupted during this log entry (from 1);
                                    // 0 = never
};

// The script and the log, fresh for each test.
FakeScript& Fake();
std::vector<std::string>& FakeLog();
void ResetFake();

// The log as one string, entries separated by spaces.
std::string FakeLogText();

// The 8 bytes of a serial text, zero-padded: a printer as the run hands it to its steps.
std::array<uint8_t, 8> SerialBytes(const std::string& text);

// The fake as the tool calls it.
PrinterLibrary FakeLibrary();

// A clock for the fake: no time passes, sleeps are logged ("Sleep100") as calls are, and the run
// is interrupted once the script's interruptAtCall has been reached.
PlatformClock FakeClock();

#endif
