// The built simulator, loaded through the tool's own binder: a full download of every kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "support/test_files.h"

namespace {

// The codes the library knows the kinds by.
enum { kCodeDsp = 0, kCodeMain = 1, kCodeTable = 2, kCodeUsb = 6 };

// Binds the library once and runs four downloads through it, each from open to close, so state
// left over from one kind would show in the next.
TEST(SimulatorThroughBinder, TakesAFullDownloadOfEveryKind) {
    const std::string dir = MakeTestDir("binder");
    WriteFile(dir + "/scenario.ini",
              "[FLEET]\nCOUNT=1\nBUSY_COUNT=1\n[PRINTER1]\nSERIAL=BOUND001\n");
    SetEnvironment("QX40SIM_SCENARIO", (dir + "/scenario.ini").c_str());
    SetEnvironment("QX40SIM_RECEIVED", dir.c_str());
    BoundLibrary bound;
    ASSERT_EQ(BindPrinterLibrary(&bound), 1);
    void (*reset)(void) = nullptr;
    // The simulator's own extra operation, by name on POSIX, by ordinal 100 on Windows.
    void* address = PlatformFindOperation(bound.handle, "QX40SimReset", 100);
    ASSERT_NE(address, nullptr);
    // The address is copied bytewise because C++ does not guarantee a cast from an object pointer
    // to a function pointer.
    memcpy(&reset, &address, sizeof address);
    reset();
    const PrinterLibrary& lib = bound.operations;
    const struct {
        int32_t code;
        const char* name;
        uint32_t size;
    } kinds[] = {{kCodeUsb, "USB", 9000},
                 {kCodeMain, "MAIN", 70000},
                 {kCodeDsp, "DSP", 1234},
                 {kCodeTable, "TABLE", 64}};
    for (const auto& kind : kinds) {
        const std::vector<uint8_t> image =
            PatternBytes(kind.size, static_cast<uint32_t>(kind.code));
        uint16_t code = 0;
        ASSERT_EQ(lib.open(-1, &code), 1);
        uint8_t list[kSerialListSize] = {};
        ASSERT_EQ(lib.getPrinterList(list), 1);
        ASSERT_NE(lib.selectBySerial(list, &code), nullptr);
        ASSERT_EQ(lib.startDownload(kind.code, 0, kind.size, &code), 1);
        // Each call passes the start of the image and asks for 4096 bytes, even near the end. The
        // library writes back how many it took, and only that moves the total: 9000 bytes could go
        // as 4096, 4096 and 808. The saved file must still equal the whole image.
        for (uint32_t total = 0; total < kind.size;) {
            uint32_t count = 4096;
            ASSERT_EQ(lib.sendData(image.data(), &count, &code), 1);
            total += count;
        }
        lib.endDownload(&code);
        // Starts at a value neither check expects, so an answer that was never written cannot
        // pass. With BUSY_COUNT=1 the first query gives 2100 and the second 0.
        uint16_t status = 1;
        ASSERT_EQ(lib.getStatus(&status), 1);
        EXPECT_EQ(status, 2100);
        ASSERT_EQ(lib.getStatus(&status), 1);
        EXPECT_EQ(status, 0);
        lib.close();
        // The file name begins with the serial's bytes in hex: "BOUND001" starts with 42 for B and
        // 4f for O, and ends in 31 for 1.
        EXPECT_EQ(ReadFile(dir + "/424f554e44303031-" + kind.name + ".bin"),
                  std::string(image.begin(), image.end()))
            << kind.name;
    }
    UnbindPrinterLibrary(&bound);
    EXPECT_EQ(bound.handle, nullptr);
    SetEnvironment("QX40SIM_SCENARIO", nullptr);
    SetEnvironment("QX40SIM_RECEIVED", nullptr);
}

}  // namespace
