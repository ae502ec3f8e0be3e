// Sending one image: the bytes each printer gets, the requests, the progress and every failure.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fake_library.h"
#include "image_transfer.h"
#include "test_files.h"
#include "transcript.h"

namespace {

using transcript::Progress;

struct Transfer {
    StepResult result;
    std::string output;
    std::string log;
};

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
    const std::string path = MakeTestDir("transfer") + "/image.fw";
    WriteBytes(path, bytes);
    const UpgradePlan plan =
        PlanWith(kind, path, planSize >= 0 ? planSize : static_cast<int32_t>(bytes.size()), reset);
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    ImageBuffer buffer = {nullptr, 0};
    testing::internal::CaptureStdout();
    const StepResult result =
        DownloadImage(&plan, kind, SerialBytes("SERIAL02").data(), &lib, &clock, &buffer);
    ReleaseImageBuffer(&buffer);
    return Transfer{result, testing::internal::GetCapturedStdout(), FakeLogText()};
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(UsbTransfer, SixtyFourBytesGoUnchanged) {
    ResetFake();
    const std::vector<uint8_t> image = PatternBytes(64, 1);
    const Transfer t = Send(kImageUsb, image, -1, 9);
    EXPECT_EQ(t.result, kStepDone);
    EXPECT_EQ(Fake().received, image);
    EXPECT_EQ(t.output, Progress({64}));
    EXPECT_EQ(t.log, "Open List SelectBySerial Start6/0/64 Send4096 End Close");
}

TEST(UsbTransfer, SixtyFiveBytesGoWithTheirFirstByteLast) {
    ResetFake();
    const std::vector<uint8_t> image = PatternBytes(65, 2);
    const Transfer t = Send(kImageUsb, image);
    EXPECT_EQ(t.result, kStepDone);
    std::vector<uint8_t> expected(image.begin() + 1, image.end());
    expected.push_back(image[0]);
    EXPECT_EQ(Fake().received, expected);
}

TEST(UsbTransfer, TenThousandBytesGoInThreeRequestsOf4096) {
    ResetFake();
    const std::vector<uint8_t> image = PatternBytes(10000, 3);
    const Transfer t = Send(kImageUsb, image);
    EXPECT_EQ(t.result, kStepDone);
    EXPECT_EQ(Fake().received, Concat(std::vector<uint8_t>(image.end() - 64, image.end()),
                                      std::vector<uint8_t>(image.begin(), image.end() - 64)));
    EXPECT_EQ(t.output, Progress({4096, 8192, 10000}));
    EXPECT_EQ(t.log,
              "Open List SelectBySerial Start6/0/10000 Send4096 Send4096 Send4096 End Close");
}

TEST(ImageTransfer, OtherKindsGoWholeWithTheirCodeAndReset) {
    struct KindCase {
        ImageKind kind;
        const char* start;
    };
    for (const KindCase& c :
         {KindCase{kImageMain, "Start1/7/3000"}, KindCase{kImageDsp, "Start0/7/3000"},
          KindCase{kImageTable, "Start2/7/3000"}}) {
        ResetFake();
        const std::vector<uint8_t> image = PatternBytes(3000, 4);
        const Transfer t = Send(c.kind, image, -1, 7);
        EXPECT_EQ(t.result, kStepDone);
        EXPECT_EQ(Fake().received, image);
        EXPECT_EQ(t.output, Progress({3000}));
        EXPECT_EQ(t.log,
                  std::string("Open List SelectBySerial ") + c.start + " Send3000 End Close");
    }
}

TEST(ImageTransfer, ALibraryTakingLessIsOfferedTheWholeImageAgain) {
    ResetFake();
    Fake().sendTakes = {1000, 1000};
    const std::vector<uint8_t> image = PatternBytes(2500, 5);
    const Transfer t = Send(kImageMain, image);
    EXPECT_EQ(t.result, kStepDone);
    EXPECT_EQ(Fake().received, image);
    EXPECT_EQ(t.output, Progress({1000, 2000, 2500}));
    EXPECT_EQ(t.log, "Open List SelectBySerial Start1/0/2500 Send2500 Send2500 Send2500 End Close");
}

struct RefusedCase {
    const char* what;
    ImageKind kind;
    size_t fileSize;
    int32_t planSize;  // -1: the file's size
    const char* output;
};

class RefusedImageTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedImageTest, NothingReachesTheLibrary) {
    const RefusedCase& c = GetParam();
    ResetFake();
    const Transfer t = Send(c.kind, PatternBytes(c.fileSize, 6), c.planSize);
    EXPECT_EQ(t.result, kStepFailed) << c.what;
    EXPECT_EQ(t.output, c.output) << c.what;
    EXPECT_EQ(t.log, "") << c.what;
}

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
        RefusedCase{"DSP grew", kImageDsp, 101, 100, "Error: DSP DownLoad file read error.\n"}));

TEST(ImageTransfer, MissingFileIsNotFound) {
    ResetFake();
    const UpgradePlan plan = PlanWith(kImageDsp, MakeTestDir("transfer-missing") + "/x.fw", 10, 0);
    const PrinterLibrary lib = FakeLibrary();
    const PlatformClock clock = FakeClock();
    ImageBuffer buffer = {nullptr, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        DownloadImage(&plan, kImageDsp, SerialBytes("SERIAL01").data(), &lib, &clock, &buffer),
        kStepFailed);
    EXPECT_EQ(buffer.bytes, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: DSP DownLoad file is not found.\n");
    EXPECT_EQ(FakeLogText(), "");
}

struct LibraryFailCase {
    const char* what;
    void (*arrange)();
    const char* output;
    const char* log;
};

class LibraryFailTest : public ::testing::TestWithParam<LibraryFailCase> {};

// Every failure after the open still ends download mode and closes the library.
TEST_P(LibraryFailTest, IsReportedAndCleanedUp) {
    const LibraryFailCase& c = GetParam();
    ResetFake();
    c.arrange();
    const Transfer t = Send(kImageUsb, PatternBytes(5000, 7));
    EXPECT_EQ(t.result, kStepFailed) << c.what;
    EXPECT_EQ(t.output, c.output) << c.what;
    EXPECT_EQ(t.log, c.log) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LibraryFailTest,
    ::testing::Values(
        LibraryFailCase{"open", [] { Fake().openResults = {0}; },
                        "Error: Cannot open the USB port(1004)\n", "Open End Close"},
        LibraryFailCase{"other serial", [] { Fake().selectSerialOther = true; },
                        "Error: The printer cannot be recognized(2000)\n",
                        "Open List SelectBySerial End Close"},
        LibraryFailCase{"no address", [] { Fake().selectSerialNull = true; },
                        "Error: The printer cannot be recognized(2000)\n",
                        "Open List SelectBySerial End Close"},
        LibraryFailCase{"gone from the fresh list", [] { Fake().serials = {"ONLYONE1"}; },
                        "Error: Printer with selected number is not found(1008)\n",
                        "Open List End Close"},
        LibraryFailCase{"start", [] { Fake().startResult = 0; },
                        "Error: Failed to transferring to download start mode(3200)\n",
                        "Open List SelectBySerial Start6/0/5000 End Close"},
        LibraryFailCase{"second send",
                        [] {
                            Fake().sendResults = {1, 0};
                        },
                        "Sent         4096 byte(s) \rError: USB communication error(2600)\n",
                        "Open List SelectBySerial Start6/0/5000 Send4096 Send4096 End Close"},
        LibraryFailCase{"more taken than offered", [] { Fake().sendTakes = {4097}; },
                        "Error: USB DownLoad failed: the printer library reported 4097 byte(s) "
                        "taken.\n",
                        "Open List SelectBySerial Start6/0/5000 Send4096 End Close"},
        LibraryFailCase{"more taken than the image holds",
                        [] {
                            Fake().sendTakes = {4096, 1000};
                        },
                        "Sent         4096 byte(s) \rError: USB DownLoad failed: the printer "
                        "library reported 1000 byte(s) taken.\n",
                        "Open List SelectBySerial Start6/0/5000 Send4096 Send4096 End Close"}));

TEST(ImageTransfer, ALibraryThatTakesNothingIsGivenUp) {
    ResetFake();
    Fake().sendTakes.assign(kMaxEmptySends, 0);
    const Transfer t = Send(kImageMain, PatternBytes(100, 8));
    EXPECT_EQ(t.result, kStepFailed);
    std::string progress;
    for (int i = 0; i < kMaxEmptySends - 1; ++i) progress += Progress({0});
    EXPECT_EQ(t.output,
              progress + "Error: MAIN DownLoad failed: the printer library takes no data.\n");
    EXPECT_EQ(FakeLog().size(), 5u + kMaxEmptySends + 1u);
    EXPECT_EQ(FakeLog().back(), "Close");
}

// One buffer for the whole run: taken once, for the largest image, and each image sent from it
// is exactly that image's file, whatever an earlier, larger one left behind.
TEST(ImageTransfer, OneBufferServesEveryImageOfTheRun) {
    const std::string dir = MakeTestDir("transfer-buffer");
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
    for (int round = 0; round < 2; ++round) {
        for (int k = kImageKindCount - 1; k >= 0; --k) {
            ResetFake();
            testing::internal::CaptureStdout();
            EXPECT_EQ(DownloadImage(&plan, ImageKind(k), SerialBytes("SERIAL01").data(), &lib,
                                    &clock, &buffer),
                      kStepDone)
                << k;
            testing::internal::GetCapturedStdout();
            if (first == nullptr) first = buffer.bytes;
            EXPECT_EQ(buffer.bytes, first) << k;
            EXPECT_EQ(buffer.capacity, 9000u) << k;
            const std::vector<uint8_t>& file = images[k];
            const std::vector<uint8_t> expected =
                k == kImageUsb ? Concat(std::vector<uint8_t>(file.end() - 64, file.end()),
                                        std::vector<uint8_t>(file.begin(), file.end() - 64))
                               : file;
            EXPECT_EQ(Fake().received, expected) << k;
        }
    }
    ReleaseImageBuffer(&buffer);
    EXPECT_EQ(buffer.bytes, nullptr);
    EXPECT_EQ(buffer.capacity, 0u);
}

}  // namespace
