// Fuzz target: the settings reader over arbitrary files.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "platform/profile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzScratchFile("profile.ini");
    FuzzWriteFile(path, data, size);
    const char* const names[][2] = {
        {"USB", "FILEPATH"}, {"MAIN", "RESET"}, {"TIME", "USB_WAIT_TIME"}, {"", ""},
        {"a]b", ";K"},       {" A ", " K "}};
    for (const auto& name : names) {
        for (uint32_t capacity : {1u, 2u, 4u, 9u, 30u, 260u, 778u}) {
            char buffer[779];
            memset(buffer, 0x7F, sizeof buffer);
            const uint32_t count =
                ProfileReadString(name[0], name[1], "None", buffer, capacity, path.c_str());
            // Always terminated inside the buffer, the count the text's UTF-16 units, no more
            // than a third of the buffer holds.
            const void* end = memchr(buffer, '\0', capacity);
            if (end == nullptr || count != PlatformTextUnits(buffer) ||
                count > (capacity - 1) / 3) {
                abort();
            }
            if (buffer[capacity] != 0x7F) abort();  // nothing written past the buffer
        }
        ProfileReadInt(name[0], name[1], -1, path.c_str());
    }
    return 0;
}
