// A scripted stand-in for the printer library: a PrinterLibrary record of plain functions over
// one global script. It keeps the session rules of the simulated library and refuses a call out
// of order as the simulator does, with the same codes and failure answers: a second open (1500);
// a list, selection, start, send, end, information or status query before the open, a start or
// query with no printer selected (1006), a start during a download (3200), a send or end with
// no download running (3201); a printer the fresh list does not hold is not found (1008).
// Every call is logged, in order, under its name from the operations list with its arguments as
// the simulator's journal gives them ("PrnStartDownload kind=6 reset=0 size=10000"); a refused
// call ends in " [out of order]". The fake clock's sleeps go into the same log ("Sleep ms=100").
#ifndef QX40_TESTS_FAKE_LIBRARY_H
#define QX40_TESTS_FAKE_LIBRARY_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "fake_clock.h"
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
    std::deque<uint32_t> infoFills;  // bytes of `info` the next queries write into the caller's
                                     // record, from its start; empty = the whole record
    uint32_t infoLengthBack = kEngineInfoLength;
    std::vector<uint8_t> received;  // bytes taken, in order
};

// The script and the log.
FakeScript& Fake();
std::vector<std::string>& FakeLog();

// A fresh script, log, session and clock.
void ResetFake();

// The log as one string, entries separated by "; ".
std::string FakeLogText();

// The fake as the tool calls it.
PrinterLibrary FakeLibrary();

// Each test starts with a fresh fake library and clock and no failure noted for the report.
class FakeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
};

#endif
