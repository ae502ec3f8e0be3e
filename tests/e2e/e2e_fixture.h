// The end-to-end tests' fixture: a folder of its own for each test, the tool run in it against
// the simulator, and the four images whose whole upgrade most tests compare with.
#ifndef QX40_TESTS_E2E_E2E_FIXTURE_H
#define QX40_TESTS_E2E_E2E_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

namespace e2e {

using namespace transcript;

// Joined with the serial's hex digits for the simulator's saved images.
inline const char kSerial1Hex[] = "5158343231303031";  // QX421001
inline const char kSerial2Hex[] = "5158343231303032";  // QX421002

struct FourImages {
    std::vector<uint8_t> usb, main, dsp, table;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = MakeTestDir(std::string("e2e-") + info->name());
        std::filesystem::create_directories(dir_ + "/received");
    }

    void Settings(const std::string& text) { WriteFile(dir_ + "/upgrade.ini", text); }
    void Scenario(const std::string& text) { WriteFile(dir_ + "/scenario.ini", text); }
    void Image(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBytes(dir_ + "/" + name, bytes);
    }

    // Runs the tool in the test's folder; answers its standard output.
    std::string Run(const std::string& args = "upgrade.ini", const std::string& tool = ToolPath(),
                    const std::string& environment = "") {
        const ToolResult result = RunToolIn(dir_, args, tool, environment);
        exitedZero_ = result.exitedZero;
        // The tool exits 0 on every path and never writes to standard error; a sanitizer report
        // would show in both.
        EXPECT_TRUE(result.exitedZero) << args;
        EXPECT_EQ(result.err, "") << args;
        return result.out;
    }

    // The library operations the journal recorded, separated by spaces.
    std::string Calls() const { return JournalCalls(dir_); }

    // Four images whose trailers carry the blocks the readout then shows.
    FourImages MakeFourImages() {
        FourImages images{
            ImageWithTrailer(10000, 1, "E2EUSB", "USB CONTROLLER", "2026/12/01", 2, 1),
            ImageWithTrailer(70000, 2, "E2EMAIN1", "MAIN CONTROLLER", "2026/12/02", 3, 10),
            ImageWithTrailer(5000, 3, "E2EDSP", "IMAGE PROCESSOR", "2026/12/03", 1, 16),
            ImageWithTrailer(3000, 4, "E2ETABLE", "COLOR TABLE", "2026/12/04", 255, 255)};
        Image("usb.fw", images.usb);
        Image("main.fw", images.main);
        Image("dsp.fw", images.dsp);
        Image("table.fw", images.table);
        return images;
    }

    std::string Received(const std::string& serialHex, const char* kind) const {
        return ReadFile(dir_ + "/received/" + serialHex + "-" + kind + ".bin");
    }

    std::string dir_;
    bool exitedZero_ = false;
};

inline std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The USB image as the printer must receive it: its last 64 bytes first.
inline std::string UsbAsSent(const std::vector<uint8_t>& file) {
    return Bytes(std::vector<uint8_t>(file.end() - 64, file.end())) +
           Bytes(std::vector<uint8_t>(file.begin(), file.end() - 64));
}

inline const std::string kReadInfo = kFind + " PrnGetInfo PrnClose";

inline const char kAllFour[] =
    "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\nRESET=1\n[DSP]\nFILEPATH=dsp.fw\n"
    "[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=999\nDISP_WAIT_TIME=0\n";

inline const Block kUsbBlock{"E2EUSB", "USB CONTROLLER", "2026/12/01", "02.01"};
inline const Block kMainBlock{"E2EMAIN1", "MAIN CONTROLLER", "2026/12/02", "03.0a"};
inline const Block kDspBlock{"E2EDSP", "IMAGE PROCESSOR", "2026/12/03", "01.10"};
inline const Block kTableBlock{"E2ETABLE", "COLOR TABLE", "2026/12/04", "ff.ff"};

// One printer's complete output for the four images above, with `cycles` per wait, and the
// readout of their four blocks unless another is given.
inline std::string FullPrinter(int number, const std::string& serial, int cycles,
                               const std::string& readout = Readout(kMainBlock, kDspBlock,
                                                                    kUsbBlock, kTableBlock)) {
    return PrinterLine(number, serial) + Announce(kUsb, "usb.fw") + Progress({4096, 8192, 10000}) +
           Finished(kUsb) + CountdownZero() + Announce(kMain, "main.fw") + Progress({70000}) +
           Finished(kMain) + Wait(cycles) + Announce(kDsp, "dsp.fw") + Progress({5000}) +
           Finished(kDsp) + Wait(cycles) + Announce(kTable, "table.fw") + Progress({3000}) +
           Finished(kTable) + Wait(cycles) + Completed() + readout + "\n";
}

// The library calls of one printer's full upgrade; with expected versions (`versions`) its
// versions are read before its first image.
inline std::string FullPrinterCalls(int queries, bool versions = false) {
    return kSelect + " " + (versions ? kReadInfo + " " : "") + Download(3) + " " + Download(1) +
           " " + Poll(queries) + " " + Download(1) + " " + Poll(queries) + " " + Download(1) + " " +
           Poll(queries) + " " + kReadInfo;
}

inline std::string Header() {
    return Banner() + FileList("usb.fw", "main.fw", "dsp.fw", "table.fw");
}

}  // namespace e2e

#endif
