// The export-directory check over any bytes: a module image as the loader maps it, of which only
// the fuzzer's bytes are at hand. Nothing past them may be read, whatever the headers claim.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/pe_exports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that the sanitizer sees a read one byte past them.
    const std::vector<uint8_t> image(data, data + size);
    // The printer library's ten ordinals, and what the bytes' own export directory would hold.
    static const uint32_t kOrdinals[] = {50, 6, 7, 8, 51, 53, 52, 3, 9, 15, 0, 1, 0xFFFFFFFFu};
    for (uint32_t ordinal : kOrdinals) ModuleExportsOrdinal(image.data(), image.size(), ordinal);
    if (size >= 4) {
        uint32_t ordinal = 0;
        memcpy(&ordinal, data + size - 4, sizeof ordinal);
        ModuleExportsOrdinal(image.data(), image.size(), ordinal);
    }
    return 0;
}
