// The program's string table on systems without string resources, generated at build time
// from app/messages.rc.
#ifndef QX40_PLATFORM_MESSAGE_TABLE_H
#define QX40_PLATFORM_MESSAGE_TABLE_H

#include <stdint.h>

struct MessageEntry {
    unsigned id;
    const char* text;
};

extern const MessageEntry kMessageTable[];
extern const unsigned kMessageTableCount;

// LoadStringA on the generated table: the text of `id` (low 16 bits count) into `buffer` of
// `size` bytes, cut and terminated; answers the number of characters copied, 0 for no text.
int MessageTableLookup(uint32_t id, char* buffer, int size);

#endif
