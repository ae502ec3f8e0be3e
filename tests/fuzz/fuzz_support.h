// Scratch files for fuzz targets.
#ifndef QX40_TESTS_FUZZ_FUZZ_SUPPORT_H
#define QX40_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

// A path in a scratch folder of this process's own.
inline std::string FuzzScratchFile(const std::string& name) {
    // The initializer runs once, so every name lands in the same folder for the life of the
    // process; the random number keeps fuzzers running side by side apart.
    static const std::filesystem::path dir = [] {
        std::random_device random;
        const std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("qx40-fuzz-" + std::to_string(random()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return (dir / name).string();
}

// Replaces the previous input's file entirely, and aborts on failure rather than let the target
// run on stale content.
inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
}

#endif
