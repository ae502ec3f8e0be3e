// What the images' SHA-256 costs: hashes a buffer of N MiB (default 64) several times and prints
// the best run's milliseconds per MiB, one number.
//   qx40_sha256_cost [N]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "text/sha256.h"

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? atol(argv[1]) : 64;
    if (mebibytes <= 0) return 2;
    std::vector<uint8_t> buffer(static_cast<size_t>(mebibytes) * 1024 * 1024);
    uint32_t state = 12345;
    for (uint8_t& b : buffer) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    double best = 0;
    unsigned checksum = 0;
    for (int run = 0; run < 5; ++run) {
        uint8_t digest[kSha256Size];
        const auto start = std::chrono::steady_clock::now();
        Sha256Bytes(buffer.data(), buffer.size(), digest);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        checksum += digest[0];
        if (run == 0 || took.count() < best) best = took.count();
    }
    printf("%.3f\n", best / static_cast<double>(mebibytes));
    return checksum == 0xFFFFFFFFu ? 3 : 0;  // keeps the hashing from being optimised away
}
