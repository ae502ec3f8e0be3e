// The program's string table on systems without string resources, generated at build time
// from app/messages.rc.
#ifndef QX40_PLATFORM_MESSAGE_TABLE_H
#define QX40_PLATFORM_MESSAGE_TABLE_H

struct MessageEntry {
    unsigned id;
    const char* text;
};

extern const MessageEntry kMessageTable[];
extern const unsigned kMessageTableCount;

#endif
