// Our own reader of INI-style settings files. It answers as the Windows profile calls
// (GetPrivateProfileStringA, GetPrivateProfileIntA) answer for the same file, so that one
// settings file gives one upgrade plan on every system.
#ifndef QX40_PLATFORM_PROFILE_READER_H
#define QX40_PLATFORM_PROFILE_READER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Our own reader of settings files, on every system. A file is decoded once, whole, to UTF-8
// (DecodeSettingsText), then read by the rules of the Windows profile calls.

// The text of a settings file's bytes as UTF-8, decided once for the whole file: a byte-order
// mark first (UTF-8, UTF-16 LE or BE, the mark left out); without one, UTF-8 when the bytes are
// valid UTF-8 and hold at least one byte above 0x7F; otherwise the system's code page (on
// systems without one, Windows-1252, so that a file made on Windows reads the same).
std::string DecodeSettingsText(const std::string& bytes);

// The text of `key` in `section` of the file at `path`, or `defaultText` when the file, the
// section or the key cannot be found (a null default counts as empty), as UTF-8 into `buffer`
// of `size` bytes: whole characters up to (size - 1) / 3 UTF-16 units, the way Windows counts a
// buffer of (size - 1) / 3 + 1 characters, always terminated when size > 0. Answers the number
// of units copied.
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

// The bytes of the settings file at `path`, whole, read once: the reader below parses them as
// they are, so that whatever else is judged of the file (its signature) is judged of the same
// bytes. Only a regular file is read. Answers false when it cannot be read.
bool ProfileReadBytes(const char* path, std::string* bytes);

// As ProfileReadString, ProfileReadInt and ProfileReadLines, on the decoded text of a file's
// bytes (DecodeSettingsText) in place of the file.
uint32_t ProfileTextString(const std::string& text, const char* section, const char* key,
                           const char* defaultText, char* buffer, uint32_t size);
uint32_t ProfileTextInt(const std::string& text, const char* section, const char* key,
                        int32_t defaultValue);
void ProfileTextLines(const std::string& text, std::vector<ProfileLine>* lines);

// Whether two section or key names are one, as the reader matches them: ASCII letters without
// regard to their case, every other byte as it is.
bool ProfileNamesMatch(const std::string& name, const char* wanted);

// The number that a profile value's text stands for, by the rules of ProfileReadInt, for a
// text that is not empty.
uint32_t ProfileParseNumber(const char* text);

#endif
