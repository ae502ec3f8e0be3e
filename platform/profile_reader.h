// Our own reader of INI-style settings files. It answers as the Windows profile calls
// (GetPrivateProfileStringA, GetPrivateProfileIntA) answer for the same file, so that one
// settings file gives one upgrade plan on every system.
#ifndef QX40_PLATFORM_PROFILE_READER_H
#define QX40_PLATFORM_PROFILE_READER_H

#include <stdint.h>

// The text of `key` in `section` of the file at `path`, or `defaultText` when the file, the
// section or the key cannot be found (a null default counts as empty). At most size - 1
// characters are copied and the result is always terminated when size > 0; answers the number
// of characters copied.
uint32_t ProfileReadString(const char* section, const char* key, const char* defaultText,
                           char* buffer, uint32_t size, const char* path);

// The value of `key` read as an unsigned 32-bit number, or `defaultValue` (as unsigned) when the
// key yields no text.
uint32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                        const char* path);

// The number that a profile value's text stands for, by the rules of ProfileReadInt, for a
// text that is not empty.
uint32_t ProfileParseNumber(const char* text);

#endif
