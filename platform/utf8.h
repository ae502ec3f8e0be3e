// UTF-8, the one encoding of text inside the tool: the few facts about it that the platform
// layer's conversions, the settings reader and the run report need.
#ifndef QX40_PLATFORM_UTF8_H
#define QX40_PLATFORM_UTF8_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// The length (1 to 4) of the well-formed UTF-8 character that begins at `p`, a terminated text;
// 0 when the bytes there are no UTF-8 (a stray continuation byte, an overlong form, a surrogate,
// a value past U+10FFFF, a sequence cut short).
inline size_t Utf8SequenceLength(const unsigned char* p) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t length = 0;
    uint32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07u;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // a terminator ends it here too
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The UTF-16 units of the character that begins at `p` (2 past U+FFFF, else 1), its length in
// bytes going to *bytes; a byte that is no UTF-8 counts as one unit of one byte.
inline uint32_t Utf8Units(const unsigned char* p, size_t* bytes) {
    const size_t length = Utf8SequenceLength(p);
    *bytes = length == 0 ? 1 : length;
    return length == 4 ? 2 : 1;
}

// Appends the character `value` (at most U+10FFFF) to `out` as UTF-8.
inline void Utf8Append(uint32_t value, std::string* out) {
    if (value < 0x80) {
        *out += static_cast<char>(value);
    } else if (value < 0x800) {
        *out += static_cast<char>(0xC0 | (value >> 6));
        *out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        *out += static_cast<char>(0xE0 | (value >> 12));
        *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (value >> 18));
        *out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

#endif
