// The floor of the read-whole design, for the benchmark: what the tool must do at the least for
// F printers, with no printer library. Each image is read whole into one buffer kept for the whole
// run, the USB image rotated as it is read (its last 64 bytes first), the exact length checked,
// and a progress line written for every send the tool makes to standard output, through a buffer
// that goes out at least every 100 ms, as the tool's output into a file does.
//   qx40_read_floor F USB MAIN DSP TABLE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vector>

namespace {

const long kHead = 64;
const long kRequest = 4096;

char gOutput[1 << 16];
long gLastFlushMs = 0;

long NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// The tool's progress line: into the buffer, out at least every 100 ms.
void PrintProgress(long total) {
    printf("Sent %12ld byte(s) \r", total);
    const long now = NowMs();
    if (now - gLastFlushMs >= 100) {
        fflush(stdout);
        gLastFlushMs = now;
    }
}

long FileLength(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr || fseek(file, 0, SEEK_END) != 0) exit(1);
    const long length = ftell(file);
    fclose(file);
    return length;
}

bool ReadExactly(FILE* file, unsigned char* out, long size) {
    return fread(out, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size) &&
           fgetc(file) == EOF;
}

bool ReadImage(const char* path, bool usb, unsigned char* out, long size) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    bool whole;
    if (usb) {
        whole = fseek(file, size - kHead, SEEK_SET) == 0 && ReadExactly(file, out, kHead) &&
                fseek(file, 0, SEEK_SET) == 0 &&
                fread(out + kHead, 1, static_cast<size_t>(size - kHead), file) ==
                    static_cast<size_t>(size - kHead);
    } else {
        whole = ReadExactly(file, out, size);
    }
    fclose(file);
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    setvbuf(stdout, gOutput, _IOFBF, sizeof gOutput);
    gLastFlushMs = NowMs();
    const int fleet = atoi(argv[1]);
    long sizes[4];
    long largest = 0;
    for (int k = 0; k < 4; ++k) {
        sizes[k] = FileLength(argv[2 + k]);
        if (sizes[k] > largest) largest = sizes[k];
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(largest));
    unsigned long checksum = 0;
    for (int printer = 0; printer < fleet; ++printer) {
        for (int k = 0; k < 4; ++k) {
            if (!ReadImage(argv[2 + k], k == 0, buffer.data(), sizes[k])) return 1;
            checksum += buffer[static_cast<size_t>(sizes[k] - 1)];
            const long step = k == 0 ? kRequest : sizes[k];
            for (long total = 0; total < sizes[k];) {
                total = total + step < sizes[k] ? total + step : sizes[k];
                PrintProgress(total);
            }
        }
    }
    return checksum == 0xFFFFFFFFul ? 3 : 0;  // keeps the reads from being optimised away
}
