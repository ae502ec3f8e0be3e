// The run report's whole-file replacement: each document is written beside the report and then
// takes its place, so the previous file is replaced, never truncated and written into, and a
// write that fails leaves it as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "support/test_files.h"

namespace {

// The previous document is the longer, so that a rewrite in place would show in what is read.
const std::string kPrevious = "{\"outcome\": \"running\", \"printers\": [{\"number\": 1}]}\n";
const std::string kNext = "{\"outcome\": \"completed\"}\n";

int WriteWhole(const std::string& path, const std::string& text, std::string* why = nullptr) {
    char reason[256] = "";
    const int written =
        PlatformWriteFileWhole(path.c_str(), text.data(), text.size(), reason, sizeof reason);
    if (why != nullptr) *why = reason;
    return written;
}

TEST(WriteFileWhole, AReaderOfThePreviousFileStillReadsItWhole) {
    const std::string path = MakeTestDir("write-whole-reader") + "/report.json";
    ASSERT_EQ(WriteWhole(path, kPrevious), 1);
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    const int written = WriteWhole(path, kNext);
    // Windows does not replace a file that a reader holds open without delete sharing: there
    // the write fails and the file stays as it was, whole as well.
    if (PlatformPathSeparator() == '/') {
        EXPECT_EQ(written, 1);
    }
    std::ostringstream seen;
    seen << reader.rdbuf();
    EXPECT_EQ(seen.str(), kPrevious);
    reader.close();
    EXPECT_EQ(ReadFile(path), written == 1 ? kNext : kPrevious);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(WriteFileWhole, AFailedWriteLeavesThePreviousFileAsItWas) {
    const std::string dir = MakeTestDir("write-whole-failed");
    // The temporary file cannot be made: a folder has its name.
    const std::string path = dir + "/report.json";
    WriteFile(path, kPrevious);
    std::filesystem::create_directory(path + ".tmp");
    std::string why;
    EXPECT_EQ(WriteWhole(path, kNext, &why), 0);
    EXPECT_EQ(ReadFile(path), kPrevious);
    // Why, in the system's words, beginning in lower case as the tool's other reasons do.
    ASSERT_FALSE(why.empty());
    EXPECT_TRUE(why[0] < 'A' || why[0] > 'Z') << why;
    if (PlatformPathSeparator() == '/') {
        EXPECT_EQ(why, "is a directory");
    }
    // The temporary file cannot take the report's place, a folder: it is not left behind.
    const std::string folder = dir + "/folder.json";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/inside.txt", kPrevious);
    EXPECT_EQ(WriteWhole(folder, kNext, &why), 0);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadFile(folder + "/inside.txt"), kPrevious);
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
}

}  // namespace
