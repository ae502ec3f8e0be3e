// Sending one image: the bytes each printer gets, the requests, the progress and every failure.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "steps/image_transfer.h"
#include "support/case_names.h"
#include "support/test_files.h"
#include "support/transcript.h"
#include "unit/fake_library.h"

namespace {

using transcript::Progress;

class UsbTransfer : public FakeLibraryTest {};
class ImageTransfer : public FakeLibraryTest {};

// The calls that find printer 1 (SERIAL02) for a transfer.
const std::string kConnect =
    "PrnOpen selector=-1; PrnGetPrinterList; PrnSelectBySerial serial=53455249414c3032";

// Each entry carries its own leading separator, so the result can be appended to a log that
// already has entries; zero times gives nothing.
std::string Sends(uint32_t offered, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += "; PrnSendData offered=" + std::to_string(offered);
    return text;
}

struct Transfer {
    StepResult result;
    std::string output;
    std::string log;
};

// The size is given apart from the file, so a test can make the plan disagree with what is on the
// disk. The other slots say "None".
UpgradePlan PlanWith(ImageKind kind, const std::string& path, int32_t size, uint8_t reset) {
    UpgradePlan plan = {};
    for (int k = 0; k < kImageKindCount; ++k) strcpy(PlanSlot(&plan, ImageKind(k))->path, "None");
    ImageSlot* slot = PlanSlot(&plan, kind);
    snprintf(slot->path, sizeof slot->path, "%s", path.c_str());
    slot->size = size;
    slot->reset = reset;
    return plan;
}

// Writes `bytes` as the image file and sends it as though start-up had measured `planSize`.
Transfer Send(ImageKind kind, const std::vector<uint8_t>& bytes, int32_t planSize = -1,
              uint8_t reset = 0) {
    // Send does not reset the fake: failures arranged before the call stay in force, and a test
    // that sends more than once calls ResetFake itself.
    const std::string path = MakeTestDir("transfer") + "/image.fw";
    WriteBytes(path, bytes);
    // Any negative planSize means the size of the bytes just written; 0 would be taken as a real
    // size.
    const UpgradePlan plan =
        PlanWith(kind, path, planSize >= 0 ? planSize : static_cast<int32_t>(bytes.size()), reset);
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    ImageBuffer buffer = {nullptr, 0};
    testing::internal::CaptureStdout();
    const StepResult result =
        DownloadImage(&plan, kind, SerialOf("SERIAL02"), &lib, &clock, &buffer);
    ReleaseImageBuffer(&buffer);
    // Reading the captured output also ends the capture begun above, so it is done exactly once
    // for each send.
    return Transfer{result, testing::internal::GetCapturedStdout(), FakeLogText()};
}

// `a` is taken by value, so the caller's vector stays as it was.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A USB image goes out with its last 64 bytes first and the rest after them. Here those 64 bytes
// are the whole image, so nothing moves. The slot's reset of 9 does not reach the library, which
// gets reset=0, and the one request still offers 4096 bytes.
TEST_F(UsbTransfer, SixtyFourBytesGoUnchanged) {
    const std::vector<uint8_t> image = PatternBytes(64, 1);
    const Transfer t = Send(kImageUsb, image, -1, 9);
    EXPECT_EQ(t.result, kStepDone);
    EXPECT_EQ(Fake().received, image);
    EXPECT_EQ(t.output, Progress({64}));
    EXPECT_EQ(t.log, kConnect + "; PrnStartDownload kind=6 reset=0 size=64" + Sends(4096, 1) +
                         "; PrnEndDownload; PrnClose");
}

// One byte past the tail: the split falls at 65 - 64 = 1, so bytes 1 to 64 go first and byte 0
// follows.
TEST_F(UsbTransfer, SixtyFiveBytesGoWithTheirFirstByteLast) {
    const std::vector<uint8_t> image = PatternBytes(65, 2);
    const Transfer t = Send(kImageUsb, image);
    EXPECT_EQ(t.result, kStepDone);
    std::vector<uint8_t> expected(image.begin() + 1, image.end());
    expected.push_back(image[0]);
    EXPECT_EQ(Fake().received, expected);
}

// The split falls at 10000 - 64 = 9936. Two requests take 4096 bytes each and the third takes the
// 1808 left, though it too offers 4096; the progress therefore ends at 10000, not 12288.
TEST_F(UsbTransfer, TenThousandBytesGoInThreeRequestsOf4096) {
    const std::vector<uint8_t> image = PatternBytes(10000, 3);
    const Transfer t = Send(kImageUsb, image);
    EXPECT_EQ(t.result, kStepDone);
    EXPECT_EQ(Fake().received, Concat(std::vector<uint8_t>(image.end() - 64, image.end()),
                                      std::vector<uint8_t>(image.begin(), image.end() - 64)));
    EXPECT_EQ(t.output, Progress({4096, 8192, 10000}));
    EXPECT_EQ(t.log, kConnect + "; PrnStartDownload kind=6 reset=0 size=10000" + Sends(4096, 3) +
                         "; PrnEndDownload; PrnClose");
}

// Unlike USB, these kinds keep their byte order, pass the slot's reset on and offer the whole
// image in one request. The kind in the log is the library's code for the image.
TEST_F(ImageTransfer, OtherKindsGoWholeWithTheirCodeAndReset) {
    struct KindCase {
        ImageKind kind;
        const char* start;
    };
    for (const KindCase& c : {KindCase{kImageMain, "PrnStartDownload kind=1 reset=7 size=3000"},
                              KindCase{kImageDsp, "PrnStartDownload kind=0 reset=7 size=3000"},
                              KindCase{kImageTable, "PrnStartDownload kind=2 reset=7 size=3000"}}) {
        // The received bytes and the log would otherwise run on from the kind before.
        ResetFake();
        const std::vector<uint8_t> image = PatternBytes(3000, 4);
        const Transfer t = Send(c.kind, image, -1, 7);
        EXPECT_EQ(t.result, kStepDone);
        EXPECT_EQ(Fake().received, image);
        EXPECT_EQ(t.output, Progress({3000}));
        EXPECT_EQ(t.log, kConnect + "; " + c.start + Sends(3000, 1) + "; PrnEndDownload; PrnClose");
    }
}

TEST_F(ImageTransfer, ALibraryTakingLessIsOfferedTheWholeImageAgain) {
    // The first two requests take 1000 bytes each and the third the remaining 500. The offered
    // size stays 2500 throughout, but the data moves on by what was taken: the received bytes are
    // the image once, with no repeats.
    Fake().sendTakes = {1000, 1000};
    const std::vector<uint8_t> image = PatternBytes(2500, 5);
    const Transfer t = Send(kImageMain, image);
    EXPECT_EQ(t.result, kStepDone);
    EXPECT_EQ(Fake().received, image);
    EXPECT_EQ(t.output, Progress({1000, 2000, 2500}));
    EXPECT_EQ(t.log, kConnect + "; PrnStartDownload kind=1 reset=0 size=2500" + Sends(2500, 3) +
                         "; PrnEndDownload; PrnClose");
}

// `output` is the whole standard output, so a refused image shows no progress before its error.
struct RefusedCase {
    const char* what;
    ImageKind kind;
    size_t fileSize;
    int32_t planSize;  // -1: the file's size
    const char* output;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

class RefusedImageTest : public FakeLibraryTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

// The empty log means that the file is read and checked before PrnOpen, so a bad image cannot
// leave a printer in download mode.
TEST_P(RefusedImageTest, NothingReachesTheLibrary) {
    const RefusedCase& c = GetParam();
    const Transfer t = Send(c.kind, PatternBytes(c.fileSize, 6), c.planSize);
    EXPECT_EQ(t.result, kStepFailed) << c.what;
    EXPECT_EQ(t.output, c.output) << c.what;
    EXPECT_EQ(t.log, "") << c.what;
}

// An empty image has a message of its own, worded differently for USB. The 63-byte case is the
// last one too small, as 64 bytes are sent. A file whose size differs from the plan's is refused
// in both directions: DSP has 101 bytes against 100 and is not cut to fit.
INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImageTest,
    ::testing::Values(
        RefusedCase{"empty USB", kImageUsb, 0, -1, "Error: USB Memory Full Error 1.\n"},
        RefusedCase{"empty MAIN", kImageMain, 0, -1, "Error: MAIN Memory Full Error\n"},
        RefusedCase{"empty TABLE", kImageTable, 0, -1, "Error: TABLE Memory Full Error\n"},
        RefusedCase{"USB of 1 byte", kImageUsb, 1, -1, "Error: USB DownLoad file is too small.\n"},
        RefusedCase{"USB of 63 bytes", kImageUsb, 63, -1,
                    "Error: USB DownLoad file is too small.\n"},
        RefusedCase{"MAIN shrank", kImageMain, 50, 100, "Error: MAIN DownLoad file read error.\n"},
        RefusedCase{"USB shrank", kImageUsb, 5000, 8000, "Error: USB DownLoad file read error.\n"},
        RefusedCase{"DSP grew", kImageDsp, 101, 100, "Error: DSP DownLoad file read error.\n"}),
    NameFromWhat());

// The folder is made but x.fw is never written. No buffer is taken for a file that cannot be
// opened, so this test has nothing to release.
TEST_F(ImageTransfer, MissingFileIsNotFound) {
    const UpgradePlan plan = PlanWith(kImageDsp, MakeTestDir("transfer-missing") + "/x.fw", 10, 0);
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    ImageBuffer buffer = {nullptr, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(DownloadImage(&plan, kImageDsp, SerialOf("SERIAL01"), &lib, &clock, &buffer),
              kStepFailed);
    EXPECT_EQ(buffer.bytes, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: DSP DownLoad file is not found.\n");
    EXPECT_EQ(FakeLogText(), "");
}

// `arrange` is a plain function pointer, so the lambdas below can capture nothing; they change the
// fake through Fake().
struct LibraryFailCase {
    const char* what;
    void (*arrange)();
    const char* output;
    std::string log;
};

void PrintTo(const LibraryFailCase& c, std::ostream* os) {
    *os << c.what;
}

class LibraryFailTest : public FakeLibraryTest,
                        public ::testing::WithParamInterface<LibraryFailCase> {};

// Every failure after the open still ends download mode and closes the library.
TEST_P(LibraryFailTest, IsReportedAndCleanedUp) {
    const LibraryFailCase& c = GetParam();
    // Called in the test's body, after the fixture's SetUp and before the send that must meet the
    // failure.
    c.arrange();
    // At 4096 bytes a request, 5000 bytes need two (4096 and 904), which lets a case fail after
    // some progress was made.
    const Transfer t = Send(kImageUsb, PatternBytes(5000, 7));
    EXPECT_EQ(t.result, kStepFailed) << c.what;
    EXPECT_EQ(t.output, c.output) << c.what;
    EXPECT_EQ(t.log, c.log) << c.what;
}

// The clean-up makes the same two calls wherever the transfer stopped: PrnEndDownload, then
// PrnClose. The fake marks a call "[out of order]" when what it ends never began, so after a
// failed open both carry the mark, and after a failed selection or start only PrnEndDownload does.
INSTANTIATE_TEST_SUITE_P(
    Failures, LibraryFailTest,
    ::testing::Values(
        LibraryFailCase{
            "open", [] { Fake().openResults = {0}; }, "Error: Cannot open the USB port(1004)\n",
            "PrnOpen selector=-1; PrnEndDownload [out of order]; PrnClose [out of order]"},
        LibraryFailCase{"other serial", [] { Fake().selectSerialOther = true; },
                        "Error: The printer cannot be recognized(2000)\n",
                        kConnect + "; PrnEndDownload [out of order]; PrnClose"},
        LibraryFailCase{"no address", [] { Fake().selectSerialNull = true; },
                        "Error: The printer cannot be recognized(2000)\n",
                        kConnect + "; PrnEndDownload [out of order]; PrnClose"},
        LibraryFailCase{"gone from the fresh list", [] { Fake().serials = {"ONLYONE1"}; },
                        "Error: Printer with selected number is not found(1008)\n",
                        "PrnOpen selector=-1; PrnGetPrinterList; PrnEndDownload [out of order]; "
                        "PrnClose"},
        LibraryFailCase{"start", [] { Fake().startResult = 0; },
                        "Error: Failed to transferring to download start mode(3200)\n",
                        kConnect + "; PrnStartDownload kind=6 reset=0 size=5000; "
                                   "PrnEndDownload [out of order]; PrnClose"},
        LibraryFailCase{"second send",
                        [] {
                            // The first send succeeds and the second fails. Progress ends in a
                            // carriage return without a new line, so the error follows it directly
                            // in the expected text.
                            Fake().sendResults = {1, 0};
                        },
                        "Sent         4096 byte(s) \rError: USB communication error(2600)\n",
                        kConnect + "; PrnStartDownload kind=6 reset=0 size=5000" + Sends(4096, 2) +
                            "; PrnEndDownload; PrnClose"},
        LibraryFailCase{"more taken than offered", [] { Fake().sendTakes = {4097}; },
                        "Error: USB DownLoad failed: the printer library reported 4097 byte(s) "
                        "taken.\n",
                        kConnect + "; PrnStartDownload kind=6 reset=0 size=5000" + Sends(4096, 1) +
                            "; PrnEndDownload; PrnClose"},
        LibraryFailCase{"more taken than the image holds",
                        [] {
                            // The second count is below the 4096 offered, but 4096 + 1000 = 5096
                            // is more than the image's 5000 bytes. The count is refused before it
                            // is added to the progress, which stays at 4096.
                            Fake().sendTakes = {4096, 1000};
                        },
                        "Sent         4096 byte(s) \rError: USB DownLoad failed: the printer "
                        "library reported 1000 byte(s) taken.\n",
                        kConnect + "; PrnStartDownload kind=6 reset=0 size=5000" + Sends(4096, 2) +
                            "; PrnEndDownload; PrnClose"}),
    NameFromWhat());

TEST_F(ImageTransfer, ALibraryThatTakesNothingIsGivenUp) {
    // Just enough empty sends to reach the limit; one fewer, and the fake would go on to take
    // data.
    Fake().sendTakes.assign(kMaxEmptySends, 0);
    const Transfer t = Send(kImageMain, PatternBytes(100, 8));
    EXPECT_EQ(t.result, kStepFailed);
    std::string progress;
    // Each empty send but the last reports progress of 0; the last one gives the error instead.
    for (int i = 0; i < kMaxEmptySends - 1; ++i) progress += Progress({0});
    EXPECT_EQ(t.output,
              progress + "Error: MAIN DownLoad failed: the printer library takes no data.\n");
    // Five entries are the open, the list, the selection, the start and the end of the download;
    // then come the empty sends and one PrnClose.
    EXPECT_EQ(FakeLog().size(), 5u + kMaxEmptySends + 1u);
    EXPECT_EQ(FakeLog().back(), "PrnClose");
}

// One buffer for the whole run: taken once, for the largest image, and each image sent from it
// is exactly that image's file, whatever an earlier, larger one left behind.
TEST_F(ImageTransfer, OneBufferServesEveryImageOfTheRun) {
    const std::string dir = MakeTestDir("transfer-buffer");
    // Indexed by ImageKind. The largest is 9000 bytes, and each has at least the 64 bytes a USB
    // image needs.
    const std::vector<uint8_t> images[kImageKindCount] = {
        PatternBytes(5000, 1), PatternBytes(9000, 2), PatternBytes(100, 3), PatternBytes(65, 4)};
    UpgradePlan plan = {};
    for (int k = 0; k < kImageKindCount; ++k) {
        ImageSlot* slot = PlanSlot(&plan, ImageKind(k));
        const std::string path = dir + "/image" + std::to_string(k) + ".fw";
        WriteBytes(path, images[k]);
        snprintf(slot->path, sizeof slot->path, "%s", path.c_str());
        slot->size = static_cast<int32_t>(images[k].size());
    }
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    ImageBuffer buffer = {nullptr, 0};
    uint8_t* first = nullptr;
    // In the second round even the smallest image follows larger ones, so bytes left over in the
    // buffer would show up in what is received.
    for (int round = 0; round < 2; ++round) {
        // Counting down sends the 65-byte image first. A buffer sized for the current image alone
        // would have to grow when the 9000-byte one comes.
        for (int k = kImageKindCount - 1; k >= 0; --k) {
            ResetFake();
            testing::internal::CaptureStdout();
            EXPECT_EQ(
                DownloadImage(&plan, ImageKind(k), SerialOf("SERIAL01"), &lib, &clock, &buffer),
                kStepDone)
                << k;
            testing::internal::GetCapturedStdout();
            // The address after the first download is the one every later download must still
            // have; a new allocation could move it.
            if (first == nullptr) first = buffer.bytes;
            EXPECT_EQ(buffer.bytes, first) << k;
            // True already after the first, 65-byte image: the capacity comes from the plan's
            // largest slot.
            EXPECT_EQ(buffer.capacity, 9000u) << k;
            const std::vector<uint8_t>& file = images[k];
            const std::vector<uint8_t> expected =
                k == kImageUsb ? Concat(std::vector<uint8_t>(file.end() - 64, file.end()),
                                        std::vector<uint8_t>(file.begin(), file.end() - 64))
                               : file;
            EXPECT_EQ(Fake().received, expected) << k;
        }
    }
    // Releasing also clears the pointer and the capacity, so no stale address stays behind in the
    // struct.
    ReleaseImageBuffer(&buffer);
    EXPECT_EQ(buffer.bytes, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
}

}  // namespace

// An image read once for the whole run goes to every printer as it was read and checked: the
// file is not read again, so a file changed since (or gone) changes nothing that is sent.
TEST_F(ImageTransfer, AnImageHeldForTheRunIsSentAsItWasRead) {
    const std::vector<uint8_t> file = PatternBytes(5000, 7);
    const std::string path = MakeTestDir("transfer-held") + "/image.fw";
    WriteBytes(path, file);
    const UpgradePlan plan = PlanWith(kImageUsb, path, static_cast<int32_t>(file.size()), 0);
    const ImageSlot* slot = PlanSlotConst(&plan, kImageUsb);
    ImageBuffer buffer = {nullptr, 0};
    ASSERT_EQ(LoadCheckedImage(slot, kImageUsb, &buffer, 5000, nullptr), kImageLoaded);
    // The new contents have the same length, so a second reading would pass a size check and only
    // the bytes sent could give it away.
    WriteBytes(path, PatternBytes(5000, 8));
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    const std::vector<uint8_t> sent = Concat(std::vector<uint8_t>(file.end() - 64, file.end()),
                                             std::vector<uint8_t>(file.begin(), file.end() - 64));
    // The second printer matters: a send that moved the 64-byte tail within the held buffer would
    // give it an image turned twice.
    for (const char* serial : {"SERIAL01", "SERIAL02"}) {
        SCOPED_TRACE(serial);
        ResetFake();
        testing::internal::CaptureStdout();
        // Only the bytes' address is passed, so the size comes from the slot. The buffer remains
        // the test's own and must outlive the last send.
        EXPECT_EQ(DownloadHeldImage(slot, kImageUsb, SerialOf(serial), &lib, &clock, buffer.bytes),
                  kStepDone);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Fake().received, sent);
    }
    ReleaseImageBuffer(&buffer);
}
