// Start-up's own procedures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_names.h"
#include "platform.h"
#include "startup.h"
#include "test_files.h"

namespace {

struct DirectoryCase {
    const char* what;
    const char* source;
    const char* expected;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.what;
}

class DirectoryPartTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryPartTest, CutsAfterTheLastBackslash) {
    char destination[260];
    memset(destination, 'X', sizeof destination);
    ASSERT_EQ(GetDirectoryPart(destination, GetParam().source), 1);
    EXPECT_STREQ(destination, GetParam().expected);
}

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
    char destination[260];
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
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetImageFileSize("None"), -1);
    EXPECT_EQ(GetImageFileSize(dir.c_str()), -1);  // a directory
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
