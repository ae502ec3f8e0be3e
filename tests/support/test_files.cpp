/*
 * Provides what tests run on: folders of their own under the temporary directory, files written
 * and read byte for byte, and images that come out the same on every run. Tests append file names
 * to the path from MakeTestDir, and ImageWithTrailer lays its block over the end of PatternBytes.
 * The environment and the working directory belong to the whole process: a variable stays as
 * SetEnvironment left it, while ScopedWorkingDir undoes its change.
 */
#include "support/test_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <stdlib.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

#if defined(_WIN32)
namespace {
// Tests compare texts as the tool writes them, without the line-end translation of a Windows
// text stream.
const int kBinaryStdout = _setmode(_fileno(stdout), _O_BINARY);
}  // namespace
#endif

std::string MakeTestDir(const std::string& name) {
    // Unique across the processes of a test run (the random start) and across the threads of one
    // (the counter), so that no two tests ever share a folder.
    static const uint64_t start = std::random_device{}() * 1000003ull;
    static std::atomic<uint64_t> counter{0};
    const uint64_t unique = (start + counter++) % 1000000000ull;
    const fs::path dir =
        fs::temp_directory_path() / "qx40-tests" / (name + "-" + std::to_string(unique));
    // The number is cut to nine digits, so a folder left by an earlier run could bear the same
    // name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    // Unsigned arithmetic wraps, so a seed gives the same bytes on every platform.
    uint32_t state = seed * 2654435761u + 7u;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

ScopedWorkingDir::ScopedWorkingDir(const std::string& path)
    : previous(fs::current_path().string()) {
    fs::current_path(path);
}

ScopedWorkingDir::~ScopedWorkingDir() {
    fs::current_path(previous);
}

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    // With _putenv_s an empty value removes the variable.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

namespace {

void PutField(std::vector<uint8_t>& image, size_t at, size_t length, const std::string& text) {
    // Longer text is cut to the field, shorter text is padded with zeros.
    for (size_t i = 0; i < length; ++i) image[at + i] = i < text.size() ? text[i] : 0;
}

}  // namespace

std::vector<uint8_t> ImageWithTrailer(size_t size, uint32_t seed, const std::string& name,
                                      const std::string& type, const std::string& date,
                                      uint8_t major, uint8_t minor) {
    std::vector<uint8_t> image = PatternBytes(size, seed);
    // The size must be at least 40, or this wraps around.
    const size_t at = size - 40;
    PutField(image, at, 4, "QX4I");
    PutField(image, at + 4, 8, name);
    PutField(image, at + 12, 16, type);
    PutField(image, at + 28, 10, date);
    image[at + 38] = major;
    image[at + 39] = minor;
    return image;
}

std::string Utf16WithMark(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t value = c;
        size_t length = 1;
        // The lead byte tells the sequence's length. For the bytes C3 A9 the value is 3 << 6 |
        // 0x29 = 0xE9, written as 00 E9 in big-endian order.
        if (c >= 0xE0) {
            value = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0) {
            value = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        const char high = static_cast<char>(value >> 8);
        const char low = static_cast<char>(value & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
        i += length;
    }
    return out;
}
