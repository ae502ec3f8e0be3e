// Our own reader of INI-style settings files. It answers as the Windows profile calls
// (GetPrivateProfileStringA, GetPrivateProfileIntA) answer for the same file, so that one
// settings file gives one upgrade plan on every system.
#ifndef QX40_PLATFORM_PROFILE_READER_H
#define QX40_PLATFORM_PROFILE_READER_H

#include <stdint.h>

#include <string>
#include <vector>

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

// One line of a settings file as the reader sees it: a section header, or a key line (a line
// without '=' is a key with no value). Comments are not told apart: a ';' or '#' line is a key
// whose name begins with it.
struct ProfileLine {
    bool header;
    std::string name;   // the section's or the key's name, trimmed
    std::string value;  // a key's value, trimmed and cut at a zero byte, quotes kept
    bool hasEquals;
};

// Every line of the file at `path` that is not blank, in order, read by the same rules as the
// values. Answers false when the file cannot be read.
bool ProfileReadLines(const char* path, std::vector<ProfileLine>* lines);

// The number that a profile value's text stands for, by the rules of ProfileReadInt, for a
// text that is not empty.
uint32_t ProfileParseNumber(const char* text);

#endif
