/*
 * Scans the string table from its start and copies the first entry whose id matches, so a later
 * duplicate is never reached.
 */
#include <string.h>

#include "platform/message_table.h"

int MessageTableLookup(uint32_t id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Emptied before the search, so an id without a match leaves an empty string.
    buffer[0] = '\0';
    const unsigned wanted = id & 0xFFFFu;  // a string id has 16 bits, as on Windows
    for (unsigned i = 0; i < kMessageTableCount; ++i) {
        if (kMessageTable[i].id != wanted) continue;
        size_t count = strlen(kMessageTable[i].text);
        // Keeps one byte for the terminator: with `size` 4, a ten-byte text is cut to 3.
        if (count > static_cast<size_t>(size - 1)) count = static_cast<size_t>(size - 1);
        memcpy(buffer, kMessageTable[i].text, count);
        buffer[count] = '\0';
        return static_cast<int>(count);
    }
    return 0;
}
