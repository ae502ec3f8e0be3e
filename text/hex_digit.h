// The value of one hex digit, as the settings' serials, versions and digests are written.
#ifndef QX40_TEXT_HEX_DIGIT_H
#define QX40_TEXT_HEX_DIGIT_H

// 0 to 15 for a hex digit in either letter case, -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

#endif
