// The upgrade plan as the settings file gives it.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "settings/upgrade_plan.h"
#include "support/case_names.h"
#include "support/test_files.h"

namespace {

struct PlanCase {
    const char* what;
    const char* settings;  // null: no settings file at all
    const char* usb;
    const char* main;
    const char* dsp;
    const char* table;
    uint8_t mainReset;
    uint8_t dspReset;
    uint8_t tableReset;
    uint32_t usbWait;
    uint32_t dispWait;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.what;
}

class LoadPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(LoadPlanTest, FillsEveryField) {
    const PlanCase& c = GetParam();
    const std::string dir = MakeTestDir("plan");
    if (c.settings != nullptr) WriteFile(dir + "/upgrade.ini", c.settings);
    ScopedWorkingDir cwd(dir);
    UpgradePlan plan;
    memset(&plan, 0x55, sizeof plan);  // the loader must set every field it owns
    plan.usbImage.reset = plan.mainImage.reset = 0;
    ASSERT_EQ(LoadUpgradePlan(&plan, "upgrade.ini"), 1);
    EXPECT_STREQ(plan.usbImage.path, c.usb) << c.what;
    EXPECT_STREQ(plan.mainImage.path, c.main) << c.what;
    EXPECT_STREQ(plan.dspImage.path, c.dsp) << c.what;
    EXPECT_STREQ(plan.tableImage.path, c.table) << c.what;
    EXPECT_EQ(plan.mainImage.reset, c.mainReset) << c.what;
    EXPECT_EQ(plan.dspImage.reset, c.dspReset) << c.what;
    EXPECT_EQ(plan.tableImage.reset, c.tableReset) << c.what;
    EXPECT_EQ(plan.usbImage.reset, 0) << c.what;
    EXPECT_EQ(plan.usbWaitTime, c.usbWait) << c.what;
    EXPECT_EQ(plan.dispWaitTime, c.dispWait) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LoadPlanTest,
    ::testing::Values(
        PlanCase{"a known section and no key", "[TIME]\n", "None", "None", "None", "None", 0, 0, 0,
                 30000, 1000},
        PlanCase{"None and missing alike", "[USB]\nFILEPATH=None\n[MAIN]\nRESET=1\n", "None",
                 "None", "None", "None", 1, 0, 0, 30000, 1000},
        PlanCase{"every key",
                 "[USB]\nFILEPATH=u.fw\n[MAIN]\nFILEPATH=m.fw\nRESET=1\n[DSP]\nFILEPATH=d.fw\n"
                 "RESET=257\n[TABLE]\nFILEPATH=t.fw\nRESET=256\n[TIME]\nUSB_WAIT_TIME=0\n"
                 "DISP_WAIT_TIME=250\n",
                 "u.fw", "m.fw", "d.fw", "t.fw", 1, 1, 0, 0, 250},
        PlanCase{"RESET in USB is not read", "[USB]\nFILEPATH=u.fw\nRESET=1\n", "u.fw", "None",
                 "None", "None", 0, 0, 0, 30000, 1000},
        PlanCase{"signs and notations",
                 "[MAIN]\nRESET=-1\n[DSP]\nRESET=0x1FF\n[TABLE]\nRESET=junk\n"
                 "[TIME]\nUSB_WAIT_TIME=-1\nDISP_WAIT_TIME=+0b11\n",
                 "None", "None", "None", "None", 255, 255, 0, 4294967295u, 3},
        PlanCase{"lower-case none is a file name", "[DSP]\nFILEPATH=none\n", "None", "None", "none",
                 "None", 0, 0, 0, 30000, 1000}),
    NameFromWhat());

TEST(LoadPlan, AnImagePathThatDoesNotFitIsRefusedNeverCut) {
    const std::string dir = MakeTestDir("plan-long");
    ScopedWorkingDir cwd(dir);
    const struct {
        const char* section;
        size_t length;
        int expected;
    } cases[] = {
        {"MAIN", 259, kPlanLoaded},
        {"MAIN", 260, kPlanImagePathTooLong + kImageMain},
        {"USB", 300, kPlanImagePathTooLong + kImageUsb},
        {"TABLE", 100000, kPlanImagePathTooLong + kImageTable},
    };
    for (const auto& c : cases) {
        WriteFile(dir + "/s.ini", std::string("[") + c.section +
                                      "]\nFILEPATH=" + std::string(c.length, 'm') + "\n");
        UpgradePlan plan = {};
        EXPECT_EQ(LoadUpgradePlan(&plan, "s.ini"), c.expected) << c.section << " " << c.length;
        if (c.expected == kPlanLoaded) {
            EXPECT_EQ(std::string(plan.mainImage.path), std::string(259, 'm'));
        }
    }
}

TEST(LoadPlan, ASettingsPathThatNamesNoReadableFileIsNotRead) {
    const std::string dir = MakeTestDir("plan-folder");
    std::filesystem::create_directories(dir + "/settings.ini");
    ScopedWorkingDir cwd(dir);
    UpgradePlan plan = {};
    EXPECT_EQ(LoadUpgradePlan(&plan, "settings.ini"), kPlanSettingsNotAFile);
    EXPECT_EQ(LoadUpgradePlan(&plan, "."), kPlanSettingsNotAFile);
    // A mistyped name once ran as an upgrade of nothing that looked clean.
    EXPECT_EQ(LoadUpgradePlan(&plan, "upgrde.ini"), kPlanSettingsCannotOpen);
    EXPECT_EQ(LoadInventoryPlan(&plan, "upgrde.ini"), kPlanSettingsCannotOpen);
}

// A file that holds no section the tool reads would give every default: an upgrade of nothing.
// An empty file, an image named as the settings, another program's text, notes of the file's
// own: each is refused, for an inventory too; one known section, even empty, is settings.
TEST(LoadPlan, AFileWithoutASectionTheToolReadsIsNoSettingsFile) {
    const std::string dir = MakeTestDir("plan-no-section");
    ScopedWorkingDir cwd(dir);
    const struct {
        const char* what;
        std::string text;
        int expected;
    } cases[] = {
        {"empty", "", kPlanNoKnownSection},
        {"an image", std::string("QX4I\0\x01\x02[MAIN]\xff", 12), kPlanNoKnownSection},
        {"text without sections", "FILEPATH=main.fw\nRESET=1\n", kPlanNoKnownSection},
        {"a section of notes only", "[INFO]\nwho=me\n", kPlanNoKnownSection},
        {"an empty known section", "[REPORT]\n", kPlanLoaded},
        {"a known section in another letter case", "[main]\nFILEPATH=None\n", kPlanLoaded},
    };
    for (const auto& c : cases) {
        WriteFile(dir + "/settings.ini", c.text);
        UpgradePlan plan = {};
        EXPECT_EQ(LoadUpgradePlan(&plan, "settings.ini"), c.expected) << c.what;
        EXPECT_EQ(LoadInventoryPlan(&plan, "settings.ini"), c.expected) << c.what;
    }
}

TEST(SettingsPath, JoinsWorkingDirectorySeparatorAndName) {
    const std::string dir = MakeTestDir("plan-path");
    ScopedWorkingDir cwd(dir);
    char path[kPathBufferSize];
    ASSERT_EQ(BuildSettingsPath(path, "a.ini"), 1);
    const std::string separator(1, PlatformPathSeparator());
    EXPECT_EQ(std::string(path), dir + separator + "a.ini");
    // A full path is still put behind the working directory.
    ASSERT_EQ(BuildSettingsPath(path, (separator + "etc" + separator + "a.ini").c_str()), 1);
    EXPECT_EQ(std::string(path), dir + separator + separator + "etc" + separator + "a.ini");
    // Only on Windows do a drive letter and a UNC prefix make a name that stands alone, as a
    // file dropped on the program is handed over.
    for (const char* name : {"C:\\fw\\a.ini", "c:a.ini", "\\\\server\\share\\a.ini"}) {
        ASSERT_EQ(BuildSettingsPath(path, name), 1) << name;
        EXPECT_EQ(std::string(path), separator == "\\" ? std::string(name) : dir + separator + name)
            << name;
    }
}

TEST(SettingsPath, RefusesAPathThatWouldBeCut) {
    const std::string dir = MakeTestDir("plan-fit");
    ScopedWorkingDir cwd(dir);
    char path[kPathBufferSize];
    const size_t room = kPathUnits - 1 - dir.size() - 1;  // what fits after "dir/"
    EXPECT_EQ(BuildSettingsPath(path, std::string(room, 'n').c_str()), 1);
    EXPECT_EQ(strlen(path), 259u);
    EXPECT_EQ(BuildSettingsPath(path, std::string(room + 1, 'n').c_str()), 0);
    EXPECT_STREQ(path, "");
    UpgradePlan plan = {};
    EXPECT_EQ(LoadUpgradePlan(&plan, std::string(room + 1, 'n').c_str()), 0);
    // The limit counts UTF-16 units, not bytes: 'é' is two bytes and one unit.
    std::string accents;
    for (size_t i = 0; i < room; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(BuildSettingsPath(path, accents.c_str()), 1);
    EXPECT_EQ(BuildSettingsPath(path, (accents + "n").c_str()), 0);
    // A character of three bytes is one unit too: a path of them fills the 259 units exactly.
    std::string han;
    for (size_t i = 0; i < room; ++i) han += "\xE4\xB8\xAD";
    EXPECT_EQ(BuildSettingsPath(path, han.c_str()), 1);
    EXPECT_EQ(PlatformTextUnits(path), 259u);
    EXPECT_EQ(BuildSettingsPath(path, (han + "\xE4\xB8\xAD").c_str()), 0);
}

}  // namespace

namespace {

// A printer's version against the one the upgrade brings, as the 16-bit numbers they are: the
// edges of their order, letter case aside; ff.ff (an erased block) is never newer, and a kind
// without an expected version never is.
TEST(ExpectedVersions, ANewerVersionIsTheLargerNumber) {
    const struct {
        const char* expected;  // null: none given
        uint8_t major;
        uint8_t minor;
        int newer;
    } cases[] = {
        {"03.02", 0x03, 0x02, 0}, {"03.02", 0x03, 0x03, 1}, {"03.02", 0x03, 0x01, 0},
        {"03.10", 0x03, 0x0A, 0}, {"03.0a", 0x03, 0x10, 1}, {"03.0A", 0x03, 0x0B, 1},
        {"03.ff", 0x04, 0x00, 1}, {"04.00", 0x03, 0xFF, 0}, {"03.02", 0xFF, 0xFF, 0},
        {"03.02", 0xFF, 0xFE, 1}, {"fe.ff", 0xFF, 0x00, 1}, {"00.00", 0x00, 0x01, 1},
        {nullptr, 0x09, 0x09, 0},
    };
    for (const auto& c : cases) {
        ExpectedVersions versions = {};
        if (c.expected != nullptr) {
            ASSERT_EQ(
                ParseVersion(c.expected, &versions.major[kImageMain], &versions.minor[kImageMain]),
                1);
            versions.given[kImageMain] = 1;
        }
        EXPECT_EQ(RunsNewerVersion(&versions, kImageMain, c.major, c.minor), c.newer)
            << (c.expected ? c.expected : "none") << " against " << int(c.major) << "."
            << int(c.minor);
    }
}

}  // namespace
