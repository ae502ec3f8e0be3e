// qx40mkimage: writes a firmware image for the simulated printers.
//
//   qx40mkimage OUT SIZE SEED [NAME TYPE DATE VERSION]
//
// SIZE bytes of pseudo-random content from SEED. With NAME, TYPE, DATE and VERSION (such as
// 01.0a) the image ends in a 40-byte trailer, "QX4I" and the program block the simulated
// printer shows for that program once it has taken the image.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

void PutField(uint8_t* block, size_t length, const char* text) {
    memset(block, 0, length);
    const size_t n = strlen(text);
    memcpy(block, text, n < length ? n : length);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 8) {
        fprintf(stderr, "usage: qx40mkimage OUT SIZE SEED [NAME TYPE DATE VERSION]\n");
        return 2;
    }
    const unsigned long size = strtoul(argv[2], nullptr, 10);
    uint32_t seed = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)) * 2654435761u + 1u;
    std::vector<uint8_t> image(size);
    for (unsigned long i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        image[i] = static_cast<uint8_t>(seed >> 24);
    }
    if (argc == 8) {
        if (size < 40) {
            fprintf(stderr, "qx40mkimage: an image with a trailer needs 40 bytes or more\n");
            return 2;
        }
        unsigned major = 0;
        unsigned minor = 0;
        if (sscanf(argv[7], "%x.%x", &major, &minor) != 2) {
            fprintf(stderr, "qx40mkimage: VERSION is two hex numbers, such as 01.0a\n");
            return 2;
        }
        uint8_t* trailer = image.data() + size - 40;
        memcpy(trailer, "QX4I", 4);
        PutField(trailer + 4, 8, argv[4]);
        PutField(trailer + 12, 16, argv[5]);
        PutField(trailer + 28, 10, argv[6]);
        trailer[38] = static_cast<uint8_t>(major);
        trailer[39] = static_cast<uint8_t>(minor);
    }
    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr) {
        fprintf(stderr, "qx40mkimage: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool ok = fwrite(image.data(), 1, image.size(), out) == image.size();
    return (fclose(out) == 0 && ok) ? 0 : 1;
}
