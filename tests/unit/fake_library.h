// A scripted stand-in for the printer library: a PrinterLibrary record of plain functions over
// one global script. It keeps the simulated library's session rules, so that no unit test passes
// on a call order the simulator would refuse: a second open fails with 1500; before the open a
// selection fails with 1006 and a list with 0 printers; a start fails with 1006 when no printer
// is selected and with 3200 during a download; a send or an end with no download running fails
// with 3201; an information or status query with no printer selected fails. A printer the
// script's serials do not hold is not found (1008). The script's own failures come first, as
// the simulator's faults do.
// Every call is logged, in order, under its name from the operations list, with its arguments as
// the simulator's journal gives them ("PrnStartDownload kind=6 reset=0 size=10000"); a call
// refused as out of order ends in " [out of order]". The fake clock's sleeps, no library calls,
// go into the same log as "Sleep ms=100".
#ifndef QX40_TESTS_FAKE_LIBRARY_H
#define QX40_TESTS_FAKE_LIBRARY_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "printerlib/printer_library.h"
#include "unit/fake_clock.h"

struct FakeScript {
    std::vector<std::string> serials{"SERIAL01", "SERIAL02"};  // each padded to 8 bytes
    int reportedCount = -1;    // list count answered; -1 = the number of serials
    int listsBeforeGone = -1;  // after this many list calls every list is empty; -1 = never
    // Spans of the fake clock's ticks, [first, second), in which every list is empty.
    std::vector<std::pair<uint32_t, uint32_t>> goneBetween;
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
    uint32_t busyUntil = 0;         // with `statuses` empty, 2100 (busy) is answered until the
                                    // fake clock's ticks reach this
    int infoResult = 1;
    uint8_t info[kEngineInfoLength] = {};
    std::deque<uint32_t> infoFills;  // bytes of `info` the next queries write into the caller's
                                     // record, from its start; empty = the whole record
    uint32_t infoLengthBack = kEngineInfoLength;
    std::vector<uint8_t> received;  // bytes taken, in order
    uint32_t msPerSend = 0;         // the fake clock moves on this much at each send
    // "SERIAL01@800": the printer selected and the fake clock's reading at each status query
    std::vector<std::string> statusTimes;
};

// The script and the log.
FakeScript& Fake();
std::vector<std::string>& FakeLog();

// A fresh script, log, session and clock.
void ResetFake();

// The log as one string, entries separated by "; ".
std::string FakeLogText();

// The 8 bytes of a serial text, zero-padded.
std::array<uint8_t, 8> SerialBytes(const std::string& text);

// The same as a printer the run hands to its steps; it lives as long as the test program.
const PrinterSerial* SerialOf(const std::string& text);

// The fake as the tool calls it.
PrinterLibrary FakeLibrary();

// Each test starts with a fresh fake library and clock and no failure noted for the report.
class FakeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
};

#endif
