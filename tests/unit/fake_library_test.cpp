// The fake library keeps the simulator's session rules: the same calls out of order are refused
// with the same codes (tests/sim's CallsOutOfOrderFailWithACodeAndAreJournalled), so that a unit
// test cannot pass on a call order the simulated printers would refuse.
#include <gtest/gtest.h>

#include "unit/fake_library.h"

namespace {

class FakeSession : public FakeLibraryTest {};

TEST_F(FakeSession, RefusesCallsOutOfOrderAsTheSimulatorDoes) {
    Fake().serials = {"SERIAL01"};
    const PrinterLibrary lib = FakeLibrary();
    uint16_t code = 0;
    uint32_t count = 10;
    uint8_t data[10] = {};
    EXPECT_EQ(lib.close(), 0);
    EXPECT_EQ(lib.sendData(data, &count, &code), 0);
    EXPECT_EQ(code, 3201);
    uint8_t list[kSerialListSize] = {};
    EXPECT_EQ(lib.getPrinterList(list), 0);
    EXPECT_EQ(lib.selectBySerial(reinterpret_cast<const uint8_t*>("SERIAL01"), &code), nullptr);
    EXPECT_EQ(code, 1006);
    ASSERT_EQ(lib.open(-1, &code), 1);
    EXPECT_EQ(lib.open(-1, &code), 0);
    EXPECT_EQ(code, 1500);
    EXPECT_EQ(lib.startDownload(1, 0, 10, &code), 0);
    EXPECT_EQ(code, 1006);
    EXPECT_EQ(lib.endDownload(&code), 0);
    EXPECT_EQ(code, 3201);
    uint16_t status = 77;
    EXPECT_EQ(lib.getStatus(&status), 0);
    uint8_t record[kEngineInfoLength];
    uint32_t length = kEngineInfoLength;
    EXPECT_EQ(lib.getInfo(PINFTAG_ENGID, record, &length), 0);
    EXPECT_EQ(lib.selectByNumber(1, &code), 2);  // no second printer
    EXPECT_EQ(code, 1008);
    EXPECT_EQ(FakeLogText(),
              "PrnClose [out of order]; PrnSendData offered=10 [out of order]; "
              "PrnGetPrinterList [out of order]; "
              "PrnSelectBySerial serial=53455249414c3031 [out of order]; "
              "PrnOpen selector=-1; PrnOpen selector=-1 [out of order]; "
              "PrnStartDownload kind=1 reset=0 size=10 [out of order]; "
              "PrnEndDownload [out of order]; PrnGetStatus [out of order]; "
              "PrnGetInfo tag=3 capacity=267 [out of order]; PrnSelectByNumber number=1");
}

}  // namespace
