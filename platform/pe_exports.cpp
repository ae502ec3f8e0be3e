#include "platform/pe_exports.h"

#include <string.h>

namespace {

// Offsets of the PE format that the check reads.
enum {
    kNewHeaderPointer = 0x3C,  // in the DOS header
    kOptionalHeader = 24,      // from the "PE\0\0" signature
    kSizeOfImage = 56,         // in the optional header, both forms
    kExportEntryPe32 = 96,     // first data directory entry: the exports
    kExportEntryPe32Plus = 112,
    kDirectoryCountPe32 = 92,  // NumberOfRvaAndSizes
    kDirectoryCountPe32Plus = 108,
    kExportBase = 16,  // in the export directory
    kExportFunctionCount = 20,
    kExportFunctions = 28,
    kExportDirectorySize = 40,
};

uint32_t Read32(const uint8_t* at) {
    uint32_t value = 0;
    memcpy(&value, at, sizeof value);  // the format and every Windows target are little-endian
    return value;
}

uint16_t Read16(const uint8_t* at) {
    uint16_t value = 0;
    memcpy(&value, at, sizeof value);
    return value;
}

// True when [offset, offset + length) lies inside an image of `size` bytes.
bool Inside(uint64_t offset, uint64_t length, uint32_t size) {
    return offset <= size && length <= size - offset;
}

}  // namespace

int ModuleExportsOrdinal(const uint8_t* image, size_t available, uint32_t ordinal) {
    const uint64_t at = available;
    if (image == nullptr || at < kNewHeaderPointer + 4u || image[0] != 'M' || image[1] != 'Z') {
        return 0;
    }
    const uint32_t pe = Read32(image + kNewHeaderPointer);
    // The headers come first; their own bounds are checked once SizeOfImage is known.
    if (pe > 0x10000000u || uint64_t{pe} + kOptionalHeader + kSizeOfImage + 4u > at ||
        memcmp(image + pe, "PE\0\0", 4) != 0) {
        return 0;
    }
    const uint8_t* optional = image + pe + kOptionalHeader;
    const uint16_t magic = Read16(optional);
    if (magic != 0x10B && magic != 0x20B) return 0;
    const bool plus = magic == 0x20B;
    const uint32_t declared = Read32(optional + kSizeOfImage);
    const uint32_t size = at < declared ? static_cast<uint32_t>(at) : declared;
    const uint32_t exportEntry = plus ? kExportEntryPe32Plus : kExportEntryPe32;
    if (!Inside(uint64_t{pe} + kOptionalHeader, exportEntry + 8u, size)) return 0;
    if (Read32(optional + (plus ? kDirectoryCountPe32Plus : kDirectoryCountPe32)) < 1) return 0;
    const uint32_t directory = Read32(optional + exportEntry);
    if (directory == 0 || !Inside(directory, kExportDirectorySize, size)) return 0;
    const uint32_t base = Read32(image + directory + kExportBase);
    const uint32_t count = Read32(image + directory + kExportFunctionCount);
    const uint32_t functions = Read32(image + directory + kExportFunctions);
    if (ordinal < base || ordinal - base >= count) return 0;
    if (!Inside(functions, uint64_t{count} * 4u, size)) return 0;
    return Read32(image + functions + 4u * (ordinal - base)) != 0 ? 1 : 0;
}
