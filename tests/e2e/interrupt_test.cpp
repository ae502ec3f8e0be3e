// Real signals to the built tool while the slowed simulator works: a started download is always
// completed and ended, nothing is called after the stop, and the tool ends as an interrupted
// program, at once outside a transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tool_runner.h"
#include "support/test_files.h"
#include "support/transcript.h"

using namespace transcript;

namespace {

const char kSerial1Hex[] = "5158343231303031";  // QX421001

// Longer than any test may take: a wait that an interrupt does not end fails the test.
const char kSettings[] =
    "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\n[DSP]\nFILEPATH=dsp.fw\n"
    "[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=%USB%\nDISP_WAIT_TIME=60000\n";
const int kLimitSeconds = 40;

// A shell's status for a program ended by signal `number`; under Wine, the low byte of
// STATUS_CONTROL_C_EXIT (0xC000013A).
int InterruptedStatus(int number) {
    return IsTwinRun() ? 0x3A : 128 + number;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// The output with every copy of `notice` taken out; *count tells how many there were.
std::string WithoutNotice(std::string out, const std::string& notice, int* count) {
    *count = 0;
    for (size_t at; (at = out.find(notice)) != std::string::npos; ++*count) {
        out.erase(at, notice.size());
    }
    return out;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Interrupt : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = MakeTestDir(std::string("interrupt-") + info->name());
        usb_ = ImageWithTrailer(40000, 1, "E2EUSB", "USB CONTROLLER", "2026/12/01", 2, 1);
        WriteBytes(dir_ + "/usb.fw", usb_);
        WriteBytes(dir_ + "/main.fw", PatternBytes(7000, 2));
        WriteBytes(dir_ + "/dsp.fw", PatternBytes(5000, 3));
        WriteBytes(dir_ + "/table.fw", PatternBytes(3000, 4));
    }

    // Starts a run over two printers whose every library call takes 50 ms.
    void Start(uint32_t usbWaitTime, const std::string& scenario = "", int printers = 2) {
        WriteFile(dir_ + "/upgrade.ini", Replace(kSettings, "%USB%", std::to_string(usbWaitTime)));
        WriteFile(dir_ + "/scenario.ini", "[FLEET]\nCOUNT=" + std::to_string(printers) +
                                              "\nBUSY_COUNT=2\nCALL_DELAY_MS=50\n" + scenario);
        std::filesystem::remove(dir_ + "/journal.txt");
        std::filesystem::remove_all(dir_ + "/received");
        tool_ = StartToolIn(dir_, "upgrade.ini");
        ASSERT_FALSE(tool_.pid.empty());
    }

    void SignalAt(const char* call, int count, const char* signal = "INT") {
        ASSERT_TRUE(AwaitCalls(tool_, call, count)) << call << " " << count;
        SignalTool(tool_, signal);
    }

    // Waits for the end; answers the output without the interrupt notices, which come at a
    // moment of their own among the progress lines.
    std::string Finish(int signalNumber) {
        const FinishedTool done = FinishTool(tool_, kLimitSeconds);
        EXPECT_EQ(done.status, InterruptedStatus(signalNumber));
        EXPECT_EQ(done.result.err, "");
        raw_ = done.result.out;
        std::string out =
            WithoutNotice(done.result.out, TransferInterruptNotice(), &transferNotices_);
        return WithoutNotice(out, InterruptNotice(), &notices_);
    }

    std::string Calls() const { return JournalCalls(dir_); }

    std::string dir_;
    std::vector<uint8_t> usb_;
    RunningTool tool_;
    std::string raw_;  // the output with its notices
    int notices_ = 0;
    int transferNotices_ = 0;
};

std::string Header() {
    return Banner() + FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") + Counts(2);
}

std::string UsbProgress() {
    std::string text;
    for (long total = 4096; total < 40000; total += 4096) text += Progress({total});
    return text + Progress({40000});
}

const std::string kUsbDownload = Download(10);

TEST_F(Interrupt, DuringATransferTheImageIsCompletedAndDownloadModeEnded) {
    struct Case {
        const char* signal;
        int number;
        bool twice;
    };
    for (const Case& c : {Case{"INT", 2, false}, Case{"TERM", 15, false}, Case{"INT", 2, true}}) {
        SCOPED_TRACE(std::string(c.signal) + (c.twice ? " twice" : ""));
        // Windows has no stop signal of this kind; Wine ends the program on it.
        if (IsTwinRun() && c.number != 2) continue;
        Start(0);
        SignalAt("PrnSendData", 3, c.signal);
        if (c.twice) SignalAt("PrnSendData", 6, c.signal);
        EXPECT_EQ(Finish(c.number), Header() + PrinterLine(1, "QX421001") +
                                        Announce(kUsb, "usb.fw") + UsbProgress() + Finished(kUsb) +
                                        Stopped() + StillRewriting());
        EXPECT_EQ(transferNotices_, c.twice ? 2 : 1);
        EXPECT_EQ(notices_, 0);
        // The notice never overtakes what was printed before the signal, even while that waits
        // in the buffer of an output into a file: the first two sends' lines, at least.
        EXPECT_GT(raw_.find(TransferInterruptNotice()), raw_.find(Progress({8192})));
        EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + kUsbDownload);
        const std::string received =
            ReadFile(dir_ + "/received/" + std::string(kSerial1Hex) + "-USB.bin");
        EXPECT_EQ(received.size(), usb_.size());
    }
}

TEST_F(Interrupt, TheCountdownIsLeftAtOnce) {
    Start(60000);
    SignalAt("PrnClose", 3);  // the USB transfer's close: the countdown follows
    const std::string out = Finish(2);
    const std::string before = Header() + PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") +
                               UsbProgress() + Finished(kUsb);
    EXPECT_EQ(out.substr(0, before.size()), before);
    EXPECT_TRUE(EndsWith(out, Stopped() + StillRewriting())) << out;
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(Calls(), kEnumerate + " " + kSelect + " " + kUsbDownload);
}

TEST_F(Interrupt, AWaitThatNeverEndsIsLeftAtTheNextCycle) {
    Start(0, "STATUS=2100\n");  // busy for ever
    SignalAt("PrnGetStatus", 4);
    const std::string out = Finish(2);
    const std::string calls = Calls();
    int queries = 0;
    for (size_t at = 0; (at = calls.find("PrnGetStatus", at)) != std::string::npos; ++at) ++queries;
    // Each cycle shows its line and asks twice; the interrupt is seen at the top of a cycle.
    EXPECT_EQ(queries % 2, 0);
    EXPECT_EQ(out, Header() + PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") +
                       UsbProgress() + Finished(kUsb) + CountdownZero() +
                       Announce(kMain, "main.fw") + Progress({7000}) + Finished(kMain) +
                       WaitLines(queries / 2) + Stopped() + StillRewriting());
    EXPECT_EQ(calls, kEnumerate + " " + kSelect + " " + kUsbDownload + " " + kFind +
                         " PrnStartDownload PrnSendData PrnEndDownload PrnClose " + kFind +
                         Repeat(" PrnGetStatus", queries) + " PrnClose");
}

// The first printer's whole output: its programs as the simulated printer derives them from
// images without a trailer (their blocks are checked elsewhere), so only the lines around.
std::string FirstPrinterUntilReadout() {
    return PrinterLine(1, "QX421001") + Announce(kUsb, "usb.fw") + UsbProgress() + Finished(kUsb) +
           CountdownZero() + Announce(kMain, "main.fw") + Progress({7000}) + Finished(kMain) +
           Wait(2) + Announce(kDsp, "dsp.fw") + Progress({5000}) + Finished(kDsp) + Wait(2) +
           Announce(kTable, "table.fw") + Progress({3000}) + Finished(kTable) + Wait(2) +
           Completed() + "verifying the information on the upgraded firmware.\n\n";
}

std::string FirstPrinterCalls() {
    const std::string download = Download(1);
    const std::string poll = Poll(3);
    return kEnumerate + " " + kSelect + " " + kUsbDownload + " " + download + " " + poll + " " +
           download + " " + poll + " " + download + " " + poll + " " + kFind +
           " PrnGetInfo PrnClose";
}

TEST_F(Interrupt, DuringTheReadoutItEndsWithTheReadoutsClose) {
    Start(0);
    SignalAt("PrnSelectBySerial", 8);  // the readout's: its PrnGetInfo is under way
    const std::string out = Finish(2);
    const std::string before = Header() + FirstPrinterUntilReadout();
    EXPECT_EQ(out.substr(0, before.size()), before);
    EXPECT_TRUE(EndsWith(out, "\n\n" + Stopped())) << out;
    EXPECT_EQ(out.find(StillRewriting()), std::string::npos);
    EXPECT_EQ(Calls(), FirstPrinterCalls());
}

TEST_F(Interrupt, BetweenPrintersTheNextGetsNoImage) {
    Start(0);
    SignalAt("PrnClose", 10);  // the first printer's readout closed
    const std::string out = Finish(2);
    // The interrupt lands before or during the second printer's selection group.
    const std::string calls = Calls();
    EXPECT_TRUE(calls == FirstPrinterCalls() || calls == FirstPrinterCalls() + " " + kSelect)
        << calls;
    const std::string tail = calls == FirstPrinterCalls()
                                 ? "\n" + Stopped()
                                 : "\n" + PrinterLine(2, "QX421002") + Stopped();
    EXPECT_TRUE(EndsWith(out, tail)) << out;
    EXPECT_EQ(out.find(StillRewriting()), std::string::npos);
}

TEST_F(Interrupt, TheClosingPauseIsLeftAtOnce) {
    Start(0, "", 0);
    SignalAt("PrnClose", 1);
    EXPECT_EQ(Finish(2),
              Banner() + FileList("usb.fw", "main.fw", "dsp.fw", "table.fw") + Counts(0));
    EXPECT_EQ(notices_, 1);
    EXPECT_EQ(Calls(), kEnumerate);
}

}  // namespace
