// The export check on module images laid out by hand, as the loader maps them.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "platform/pe_exports.h"

namespace {

const uint32_t kImageSize = 0x400;
const uint32_t kHeader = 0x80;
const uint32_t kDirectory = 0x200;
const uint32_t kFunctions = 0x300;

void Put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
    memcpy(image.data() + at, &value, sizeof value);
}

// A module exporting ordinals 3 to 53 (Base 3, 51 slots) with addresses in the slots of
// `exported` only; PE32 or PE32+.
std::vector<uint8_t> Module(bool plus, const std::vector<uint32_t>& exported) {
    std::vector<uint8_t> image(kImageSize, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kHeader);
    memcpy(image.data() + kHeader, "PE\0\0", 4);
    const uint32_t optional = kHeader + 24;
    image[optional] = 0x0B;
    image[optional + 1] = plus ? 0x02 : 0x01;
    Put32(image, optional + 56, kImageSize);
    Put32(image, optional + (plus ? 108 : 92), 16);  // data directories
    Put32(image, optional + (plus ? 112 : 96), kDirectory);
    Put32(image, optional + (plus ? 116 : 100), 0x100);
    Put32(image, kDirectory + 16, 3);   // Base
    Put32(image, kDirectory + 20, 51);  // NumberOfFunctions
    Put32(image, kDirectory + 28, kFunctions);
    for (uint32_t ordinal : exported)
        Put32(image, kFunctions + 4 * (ordinal - 3), 0x1000 + ordinal);
    return image;
}

const std::vector<uint32_t> kAllButStatus = {50, 6, 7, 8, 51, 53, 52, 3, 9};

TEST(ModuleExports, OnlyOrdinalsInTheRangeWithAnAddressAreExported) {
    for (bool plus : {false, true}) {
        const std::vector<uint8_t> image = Module(plus, kAllButStatus);
        for (uint32_t ordinal : kAllButStatus) {
            EXPECT_EQ(ModuleExportsOrdinal(image.data(), image.size(), ordinal), 1)
                << ordinal << " " << plus;
        }
        // 15 lies inside the range, in an empty slot; 2 below it, 54 and 100 above.
        for (uint32_t ordinal : {15u, 4u, 2u, 54u, 100u, 0xFFFFFFFFu}) {
            EXPECT_EQ(ModuleExportsOrdinal(image.data(), image.size(), ordinal), 0)
                << ordinal << " " << plus;
        }
    }
}

TEST(ModuleExports, AnImageThatDoesNotHoldTogetherExportsNothing) {
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"no MZ", 0, 0},
        {"no PE signature", kHeader, 0},
        {"unknown optional header", kHeader + 24, 0x0107},
        {"no data directories", kHeader + 24 + 92, 0},
        {"no export directory", kHeader + 24 + 96, 0},
        {"export directory past the image", kHeader + 24 + 96, kImageSize - 8},
        {"functions past the image", kDirectory + 28, kImageSize - 8},
        {"more functions than the image holds", kDirectory + 20, 0x40000000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = Module(false, kAllButStatus);
        Put32(image, c.at, c.value);
        EXPECT_EQ(ModuleExportsOrdinal(image.data(), image.size(), 50), 0) << c.what;
    }
    EXPECT_EQ(ModuleExportsOrdinal(nullptr, kWholeMappedImage, 50), 0);
}

// Bytes of an image at hand that end before its SizeOfImage: nothing past them is read.
TEST(ModuleExports, NothingPastTheBytesAtHandIsRead) {
    const std::vector<uint8_t> image = Module(true, kAllButStatus);
    for (size_t available : {size_t{0}, size_t{0x3F}, size_t{kHeader + 24}, size_t{kDirectory + 39},
                             size_t{kFunctions + 4 * 51 - 1}}) {
        // A copy of only those bytes: a sanitizer sees any read past them.
        const std::vector<uint8_t> part(image.begin(), image.begin() + available);
        EXPECT_EQ(ModuleExportsOrdinal(part.data(), part.size(), 50), 0) << available;
    }
    // The whole table of addresses at hand, and no byte more: enough.
    const std::vector<uint8_t> enough(image.begin(), image.begin() + kFunctions + 4 * 51);
    EXPECT_EQ(ModuleExportsOrdinal(enough.data(), enough.size(), 50), 1);
}

}  // namespace
