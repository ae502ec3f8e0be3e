// Start-up's own procedures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/startup.h"
#include "platform/platform.h"
#include "settings/settings_names.h"
#include "support/case_names.h"
#include "support/test_files.h"
#include "text/name_match.h"

namespace {

// One source path and the directory part it must give, closing backslash kept; `what` names the
// case in the test's output.
struct DirectoryCase {
    const char* what;
    const char* source;
    const char* expected;
};

// googletest finds this by argument-dependent lookup and prints a failing case by its `what`;
// without it the struct would be shown as raw bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.what;
}

class DirectoryPartTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryPartTest, CutsAfterTheLastBackslash) {
    char destination[kPathBufferSize];
    // Filled with non-zero bytes so that the function has to write the terminator itself: where ""
    // is expected, a call that stored nothing would leave the X's and fail the comparison.
    memset(destination, 'X', sizeof destination);
    ASSERT_EQ(GetDirectoryPart(destination, GetParam().source), 1);
    EXPECT_STREQ(destination, GetParam().expected);
}

// The cut keeps everything up to and including the last backslash, so `C:\tools\qx40fwup.exe`
// gives the nine characters `C:\tools\`. A source with no backslash gives an empty string, which
// still counts as success.
INSTANTIATE_TEST_SUITE_P(
    Paths, DirectoryPartTest,
    ::testing::Values(DirectoryCase{"folder and file", "C:\\tools\\qx40fwup.exe", "C:\\tools\\"},
                      DirectoryCase{"file in the root", "C:\\qx40fwup.exe", "C:\\"},
                      DirectoryCase{"file alone", "qx40fwup.exe", ""},
                      DirectoryCase{"empty", "", ""},
                      DirectoryCase{"folders only", "a\\b\\", "a\\b\\"},
                      DirectoryCase{"forward slashes are no separators", "/usr/bin/qx40fwup", ""}),
    NameFromWhat());

TEST(DirectoryPart, RefusesASourceThatDoesNotFit) {
    char destination[kPathBufferSize];
    // A source of 259 characters is taken, though without a backslash its directory part is empty.
    // One more, a closing backslash that would make all 260 the directory part, turns the answer
    // to 0.
    EXPECT_EQ(GetDirectoryPart(destination, std::string(259, 'a').c_str()), 1);
    EXPECT_EQ(GetDirectoryPart(destination, (std::string(259, 'a') + "\\").c_str()), 0);
    EXPECT_STREQ(destination, "");
}

TEST(Platform, AnswersAsTheNtFamily) {
    EXPECT_EQ(IsNtPlatform(), 1);
}

TEST(ImageFileSize, MeasuresRegularFilesOnly) {
    const std::string dir = MakeTestDir("size");
    WriteFile(dir + "/empty.fw", "");
    WriteFile(dir + "/five.fw", "12345");
    EXPECT_EQ(GetImageFileSize((dir + "/empty.fw").c_str()), 0);
    EXPECT_EQ(GetImageFileSize((dir + "/five.fw").c_str()), 5);
    // Zero is a real size, so what cannot be measured answers -1. The capture spans those calls to
    // show that they print nothing, unlike the missing file that answers -2.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetImageFileSize("None"), -1);
    EXPECT_EQ(GetImageFileSize(dir.c_str()), -1);  // a directory
    // A device can be opened like a file, so a successful open alone must not make it an image.
    const char* device = PlatformPathSeparator() == '\\' ? "NUL" : "/dev/zero";
    EXPECT_EQ(GetImageFileSize(device), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ImageFileSize, TwoGibibytesOrMoreCannotBeMeasured) {
    const std::string dir = MakeTestDir("size-large");
    const std::string path = dir + "/large.fw";
    WriteFile(path, "");
    std::filesystem::resize_file(path, 2147483647u);  // sparse: no real disk space
    EXPECT_EQ(GetImageFileSize(path.c_str()), 2147483647);
    // One byte more is 2 to the power 31, past the largest signed 32-bit value, so the size is
    // refused instead of coming out negative.
    std::filesystem::resize_file(path, 2147483648u);
    EXPECT_EQ(GetImageFileSize(path.c_str()), -1);
    std::filesystem::remove(path);
}

TEST(ImageFileSize, MissingFileIsReportedAndAnswersMinusTwo) {
    const std::string dir = MakeTestDir("size-missing");
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetImageFileSize((dir + "/absent.fw").c_str()), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File Data Open Error \n ");
}

}  // namespace

namespace {

// Started with no argument, the tool shows its usage only when nobody else could: alone on a
// console of its own, reading from it and writing to it, as after a double-click.
TEST(NoArgument, ShowsTheUsageOnlyAloneOnAConsoleOfItsOwn) {
    struct Case {
        const char* what;
        ConsoleFacts facts;
        int shows;
    };
    // The facts are how many programs share the console, then whether input and output belong to
    // it. Only 1, 1, 1 shows the usage; the next three rows each change one fact, and the last has
    // no console.
    const Case cases[] = {
        {"a double-click", {1, 1, 1}, 1},     {"from a console, beside its shell", {2, 1, 1}, 0},
        {"output into a file", {1, 1, 0}, 0}, {"input from a file", {1, 0, 1}, 0},
        {"no console at all", {0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StartedAloneOnItsConsole(&c.facts), c.shows) << c.what;
}

// A near miss is one change from a name of under six characters, two from a longer one.
TEST(SettingsNames, ANearMissIsOneOrTwoChangesAway) {
    struct Case {
        const char* typed;
        const char* known;
        int distance;
    };
    // Letter case costs nothing, and two swapped neighbours count as one change: MIAN to MAIN is
    // 1, where two replacements would make 2.
    const Case cases[] = {
        {"MIAN", "MAIN", 1},         {"main", "MAIN", 0},
        {"FILEPAHT", "FILEPATH", 1}, {"WAIT_LIMT", "WAIT_LIMIT", 1},
        {"SHA265", "SHA256", 1},     {"REPORTSS", "REPORT", 2},
        {"TIMEXX", "TIME", 2},       {"INFO", "TIME", 4},
        {"SERIAL", "SERIALS", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameDistance(c.typed, c.known), c.distance) << c.typed << " " << c.known;
    }
    // Two changes make a near miss of a name of six characters or more, not of a shorter one.
    const auto judged = [](const std::string& settings) {
        // `judged` builds the line list without a file and gives back the text that stops the run,
        // else the first warning, else an empty string.
        std::vector<ProfileLine> lines;
        ProfileLine line{true, "", "", false};
        std::string name;
        // Runs one past the end so that a last line without a newline is still added.
        for (size_t at = 0; at <= settings.size(); ++at) {
            if (at < settings.size() && settings[at] != '\n') {
                name += settings[at];
                continue;
            }
            line.header = name[0] == '[';
            // Drops both brackets: `[REPORTSS]` has 10 characters, so 8 are taken from position 1.
            line.name = line.header ? name.substr(1, name.size() - 2) : name;
            lines.push_back(line);
            name.clear();
        }
        SettingsWarnings warnings;
        char stop[kSettingsLineSize];
        return JudgeSettingsNames(lines, 0, &warnings, stop, sizeof stop) == 0
                   ? std::string(stop)
                   : std::string(warnings.count > 0 ? warnings.lines[0] : "");
    };
    EXPECT_EQ(judged("[REPORTSS]"),
              "The settings file names [REPORTSS], which is not a section; did you mean [REPORT]?");
    // TIMEXX is also two changes away, but TIME has only four letters and allows one, so the
    // section passes without a word.
    EXPECT_EQ(judged("[TIMEXX]"), "");
}

// A warning line never ends inside a character, shows control characters as '?', and one past
// the last that fits is counted.
TEST(SettingsNames, AWarningIsCutBetweenCharactersAndCountedPastTheLast) {
    SettingsWarnings warnings = {};
    std::string longText = "x";  // so that a cut by bytes alone falls inside a character
    for (int i = 0; i < kSettingsLineSize; ++i) longText += "\xC3\xA9";
    AddSettingsWarning(&warnings, longText.c_str());
    const std::string cut = warnings.lines[0];
    EXPECT_LT(cut.size(), static_cast<size_t>(kSettingsLineSize));
    EXPECT_EQ(cut.compare(0, 9, "Warning: "), 0);
    EXPECT_EQ(cut.compare(9, std::string::npos, longText, 0, cut.size() - 9), 0);
    // The 10 bytes are "Warning: " and the x; each character after them takes two bytes, so an odd
    // remainder would mean half a character.
    EXPECT_EQ((cut.size() - 10) % 2, 0u) << "cut inside a character";
    AddSettingsWarning(&warnings, "a\nb\x7f");
    EXPECT_STREQ(warnings.lines[1], "Warning: a?b?");
    while (warnings.count < kMaxSettingsWarnings) AddSettingsWarning(&warnings, "more");
    AddSettingsWarning(&warnings, "one too many");
    // The line that found no room leaves `count` at the limit, so it stays a valid bound for
    // `lines`, and is counted in `more` instead.
    EXPECT_EQ(warnings.count, kMaxSettingsWarnings);
    EXPECT_EQ(warnings.more, 1);
}

}  // namespace
