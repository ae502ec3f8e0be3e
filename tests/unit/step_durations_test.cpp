// How long an image's last good step took on this computer, as an estimate of the next run will
// ask it of the history; and the words a duration is said in.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "record/step_durations.h"
#include "support/test_files.h"
#include "text/duration_text.h"
#include "text/json_line.h"

namespace {

TEST(DurationText, SaysEachLengthInTheLargestUnitsThatFit) {
    const struct {
        uint64_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "0 s"},       {499, "0 s"},           {500, "1 s"},           {45200, "45 s"},
        {59499, "59 s"},  {59500, "1 min"},       {190000, "3 min 10 s"}, {3599000, "59 min 59 s"},
        {3600000, "1 h"}, {3720000, "1 h 2 min"}, {3779000, "1 h 2 min"}, {90000000, "25 h"},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.milliseconds), c.text) << c.milliseconds;
}

const char kDigest[] = "5e3b1f0b8a6d4c2e9f7a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0e";

std::string Pending(const char* run, const char* computer, const char* kind, const char* path,
                    int size, const char* sha256) {
    return std::string("{\"record\": \"pending\", \"run\": \"") + run +
           "\", \"time\": \"2026-12-01T08:00:00.000Z\", \"computer\": \"" + computer +
           "\", \"serial\": \"QX421001\", \"serial_hex\": \"5158343231303031\", \"kind\": \"" +
           kind + "\", \"image\": {\"path\": " + JsonQuoted(path) +
           ", \"size\": " + std::to_string(size) +
           (sha256 != nullptr ? std::string(", \"sha256\": \"") + sha256 + "\"" : "") +
           "}, \"before\": null, \"expected\": null}\n";
}

std::string Ended(const char* what, const char* run, const char* kind, int milliseconds,
                  const std::string& more = "") {
    return std::string("{\"record\": \"") + what + "\", \"run\": \"" + run +
           "\", \"time\": \"2026-12-01T08:01:00.000Z\", \"serial\": \"QX421001\", "
           "\"serial_hex\": \"5158343231303031\", \"kind\": \"" +
           kind + "\", \"duration_ms\": " + std::to_string(milliseconds) + more + "}\n";
}

class StepDurations : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTestDir("step-durations");
        LoadDefaultPlan(&plan_, 0);
        snprintf(plan_.historyPath, sizeof plan_.historyPath, "%s/history.jsonl", dir_.c_str());
        snprintf(plan_.usbImage.path, sizeof plan_.usbImage.path, "%s/usb.fw", dir_.c_str());
        plan_.usbImage.size = 4096;
        PlatformComputerName(computer_, sizeof computer_);
    }

    std::string dir_;
    UpgradePlan plan_ = {};
    char computer_[256];
};

// With a SHA-256 in the settings the image is known by it wherever it lay; the newest step that
// went well on this computer counts, not one of another computer's, a failed one, another kind's
// or a rehearsal's.
TEST_F(StepDurations, TheNewestDoneStepOfTheSameImageHere) {
    const char* here = computer_;
    WriteFile(plan_.historyPath,
              Pending("20261201T080000Z-1", here, "USB", "/old/usb.fw", 1, kDigest) +
                  Ended("done", "20261201T080000Z-1", "USB", 1000) +
                  Pending("20261202T080000Z-2", here, "USB", "/fw/usb.fw", 4096, kDigest) +
                  Ended("done", "20261202T080000Z-2", "USB", 2000) +
                  Pending("20261203T080000Z-3", "another", "USB", "/fw/usb.fw", 4096, kDigest) +
                  Ended("done", "20261203T080000Z-3", "USB", 9000) +
                  Pending("20261204T080000Z-4", here, "USB", "/fw/usb.fw", 4096, kDigest) +
                  Ended("failed", "20261204T080000Z-4", "USB", 8000) +
                  Pending("20261205T080000Z-5", here, "MAIN", "/fw/usb.fw", 4096, kDigest) +
                  Ended("done", "20261205T080000Z-5", "MAIN", 7000) +
                  "{\"record\": \"run\", \"run\": \"20261206T080000Z-6\", \"rehearsal\": true}\n" +
                  Pending("20261206T080000Z-6", here, "USB", "/fw/usb.fw", 4096, kDigest) +
                  Ended("done", "20261206T080000Z-6", "USB", 6000));
    plan_.usbImage.hasSha256 = 1;
    for (int i = 0; i < kSha256Size; ++i) {
        plan_.usbImage.sha256[i] =
            static_cast<uint8_t>(std::stoi(std::string(kDigest + 2 * i, 2), nullptr, 16));
    }
    int64_t took = -1;
    ASSERT_EQ(LastStepDuration(&plan_, kImageUsb, &took), 1);
    EXPECT_EQ(took, 2000);
    EXPECT_EQ(LastStepDuration(&plan_, kImageDsp, &took), 0);
}

// Without one, by its full path and size: the same path with another size is another image.
TEST_F(StepDurations, WithoutADigestByFullPathAndSize) {
    char full[2 * kPathBufferSize];
    PlatformFullPath(plan_.usbImage.path, full, sizeof full);
    WriteFile(plan_.historyPath,
              Pending("20261201T080000Z-1", computer_, "USB", full, 4096, nullptr) +
                  Ended("done", "20261201T080000Z-1", "USB", 3000) +
                  Pending("20261202T080000Z-2", computer_, "USB", full, 5000, nullptr) +
                  Ended("done", "20261202T080000Z-2", "USB", 4000));
    int64_t took = -1;
    ASSERT_EQ(LastStepDuration(&plan_, kImageUsb, &took), 1);
    EXPECT_EQ(took, 3000);
    // No history kept, or none there: nothing to go by.
    snprintf(plan_.historyPath, sizeof plan_.historyPath, "None");
    EXPECT_EQ(LastStepDuration(&plan_, kImageUsb, &took), 0);
    snprintf(plan_.historyPath, sizeof plan_.historyPath, "%s/none.jsonl", dir_.c_str());
    EXPECT_EQ(LastStepDuration(&plan_, kImageUsb, &took), 0);
}

// A plan asks for every kind at once, from one reading: each kind its own newest duration, none
// where the history holds none.
TEST_F(StepDurations, EveryKindFromOneReading) {
    char full[2 * kPathBufferSize];
    PlatformFullPath(plan_.usbImage.path, full, sizeof full);
    snprintf(plan_.mainImage.path, sizeof plan_.mainImage.path, "%s/main.fw", dir_.c_str());
    plan_.mainImage.size = 8192;
    char main[2 * kPathBufferSize];
    PlatformFullPath(plan_.mainImage.path, main, sizeof main);
    WriteFile(plan_.historyPath,
              Pending("20261201T080000Z-1", computer_, "USB", full, 4096, nullptr) +
                  Pending("20261201T080000Z-1", computer_, "MAIN", main, 8192, nullptr) +
                  Ended("done", "20261201T080000Z-1", "MAIN", 5000) +
                  Ended("done", "20261201T080000Z-1", "USB", 3000) +
                  Pending("20261202T080000Z-2", computer_, "MAIN", main, 8192, nullptr) +
                  Ended("done", "20261202T080000Z-2", "MAIN", 6000));
    int64_t took[kImageKindCount];
    ASSERT_EQ(LastStepDurations(&plan_, took), 1);
    EXPECT_EQ(took[kImageUsb], 3000);
    EXPECT_EQ(took[kImageMain], 6000);
    EXPECT_EQ(took[kImageDsp], -1);
    EXPECT_EQ(took[kImageTable], -1);
}

// A step of a run whose settings gave no digest is known by its full path and size even when
// the settings now give one; one with another digest is another image. Its transfer's share is
// taken where the record gives it, and only a share that fits in the step.
TEST_F(StepDurations, ADigestNowAndNoneThenAndTheTransfersShare) {
    char full[2 * kPathBufferSize];
    PlatformFullPath(plan_.usbImage.path, full, sizeof full);
    std::string other(kDigest);
    other[0] = 'f';
    plan_.usbImage.hasSha256 = 1;
    for (int i = 0; i < kSha256Size; ++i) {
        plan_.usbImage.sha256[i] =
            static_cast<uint8_t>(std::stoi(std::string(kDigest + 2 * i, 2), nullptr, 16));
    }
    const struct {
        const char* what;
        std::string history;
        int found;
        StepTimes times;
    } cases[] = {
        {"no digest then, its transfer's share given",
         Pending("20261201T080000Z-1", computer_, "USB", full, 4096, nullptr) +
             Ended("done", "20261201T080000Z-1", "USB", 3000, ", \"sent_ms\": 1200"),
         1,
         {3000, 1200}},
        {"no digest then, another size",
         Pending("20261201T080000Z-1", computer_, "USB", full, 4095, nullptr) +
             Ended("done", "20261201T080000Z-1", "USB", 3000),
         0,
         {-1, -1}},
        {"another digest at the same place",
         Pending("20261201T080000Z-1", computer_, "USB", full, 4096, other.c_str()) +
             Ended("done", "20261201T080000Z-1", "USB", 3000),
         0,
         {-1, -1}},
        {"an older run's record without the share",
         Pending("20261201T080000Z-1", computer_, "USB", "/else/usb.fw", 1, kDigest) +
             Ended("done", "20261201T080000Z-1", "USB", 3000),
         1,
         {3000, -1}},
        {"a share longer than the step",
         Pending("20261201T080000Z-1", computer_, "USB", full, 4096, kDigest) +
             Ended("done", "20261201T080000Z-1", "USB", 3000, ", \"sent_ms\": 3001"),
         1,
         {3000, -1}},
    };
    for (const auto& c : cases) {
        WriteFile(plan_.historyPath, c.history);
        StepTimes times{-7, -7};
        ASSERT_EQ(LastStepTimes(&plan_, kImageUsb, &times), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(times.milliseconds, c.times.milliseconds) << c.what;
        EXPECT_EQ(times.sentMilliseconds, c.times.sentMilliseconds) << c.what;
    }
}

}  // namespace
