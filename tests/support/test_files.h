// Scratch folders and files for tests.
#ifndef QX40_TESTS_TEST_FILES_H
#define QX40_TESTS_TEST_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

// A new, empty folder of its own for one test; its path.
std::string MakeTestDir(const std::string& name);

// Writes `contents` to `path` byte for byte.
void WriteFile(const std::string& path, const std::string& contents);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The whole file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

// `count` bytes of a fixed pseudo-random pattern.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed);

// Makes the working directory `path` while it lives, and puts the old one back after.
struct ScopedWorkingDir {
    explicit ScopedWorkingDir(const std::string& path);
    ~ScopedWorkingDir();
    std::string previous;
};

// Sets or, with null, removes an environment variable of this process.
void SetEnvironment(const char* name, const char* value);

// An image of `size` bytes whose last 40 bytes carry the program block the simulated printer
// shows once it has taken it: "QX4I", name (8), type (16), date (10), major, minor.
std::vector<uint8_t> ImageWithTrailer(size_t size, uint32_t seed, const std::string& name,
                                      const std::string& type, const std::string& date,
                                      uint8_t major, uint8_t minor);

// `text` (UTF-8, all of it in the Basic Multilingual Plane) as UTF-16 with its mark, as
// Notepad saves it.
std::string Utf16WithMark(const std::string& text, bool bigEndian);

#endif
