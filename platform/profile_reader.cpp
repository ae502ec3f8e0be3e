#include "platform/profile_reader.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_backend.h"
#include "platform/utf8.h"

namespace {

bool IsProfileSpace(unsigned char c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsProfileSpace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && IsProfileSpace(static_cast<unsigned char>(end[-1]))) --end;
}

std::string Trimmed(const char* text) {
    const char* begin = text;
    const char* end = text + strlen(text);
    Trim(begin, end);
    return std::string(begin, end);
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const char* begin, const char* end, const std::string& wanted) {
    if (static_cast<size_t>(end - begin) != wanted.size()) return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (AsciiLower(begin[i]) != AsciiLower(wanted[i])) return false;
    }
    return true;
}

}  // namespace

// Only a regular file is read: opening a pipe blocks, and a device may never end.
bool ProfileReadBytes(const char* path, std::string* contents) {
    if (PlatformIsSpecialFile(path)) return false;
    FILE* file = PlatformOpenFile(path, "rb");
    if (file == nullptr) return false;
    const bool regular = PlatformOpenFileLength(file) >= 0;
    char chunk[65536];
    size_t got;
    while (regular && (got = fread(chunk, 1, sizeof chunk, file)) > 0) contents->append(chunk, got);
    fclose(file);
    return regular;
}

namespace {

// The file's text, decoded, from its first line on.
bool ReadSettingsText(const char* path, std::string* text) {
    std::string bytes;
    if (!ProfileReadBytes(path, &bytes)) return false;
    *text = DecodeSettingsText(bytes);
    return true;
}

// Reads the next line that is not blank at `p`, advancing `p` past it. Answers false at the end.
bool NextLine(const char*& p, const char* fileEnd, ProfileLine* line) {
    while (p < fileEnd) {
        const char* lineEnd = p;
        while (lineEnd < fileEnd && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
        const char* begin = p;
        const char* end = lineEnd;
        p = lineEnd;
        if (p < fileEnd) p += (*p == '\r' && p + 1 < fileEnd && p[1] == '\n') ? 2 : 1;
        Trim(begin, end);
        if (begin == end) continue;
        if (*begin == '[') {
            const char* close = end;  // the header's name runs to the line's last ']'
            while (close > begin + 1 && close[-1] != ']') --close;
            if (close > begin + 1) {
                const char* nameBegin = begin + 1;
                const char* nameEnd = close - 1;
                Trim(nameBegin, nameEnd);
                *line = ProfileLine{true, std::string(nameBegin, nameEnd), std::string(), false};
                return true;
            }
        }
        const char* equals = static_cast<const char*>(memchr(begin, '=', end - begin));
        const char* nameEnd = equals != nullptr ? equals : end;
        const char* nameBegin = begin;
        Trim(nameBegin, nameEnd);
        *line =
            ProfileLine{false, std::string(nameBegin, nameEnd), std::string(), equals != nullptr};
        if (equals != nullptr) {
            const char* valueBegin = equals + 1;
            const char* valueEnd =
                static_cast<const char*>(memchr(valueBegin, '\0', end - valueBegin));
            if (valueEnd == nullptr) valueEnd = end;
            Trim(valueBegin, valueEnd);
            line->value.assign(valueBegin, valueEnd);
        }
        return true;
    }
    return false;
}

// The outcome of looking up one key.
struct KeyLookup {
    bool found;         // a key line of that name with an '=' was found first
    std::string value;  // its trimmed value, cut at a zero byte
};

// Walks the file's lines in order; only the first section of the wanted name is searched, and
// in it the first line naming the key decides, even one without '='.
KeyLookup FindKey(const std::string& contents, const std::string& section, const std::string& key) {
    KeyLookup result{false, std::string()};
    const char* p = contents.data();
    const char* fileEnd = p + contents.size();
    bool inWanted = section.empty();  // lines before any header belong to the unnamed section
    bool seenWanted = inWanted;
    ProfileLine line;
    while (NextLine(p, fileEnd, &line)) {
        if (line.header) {
            if (seenWanted && inWanted) return result;  // the wanted section has ended
            inWanted = !seenWanted &&
                       SameName(line.name.data(), line.name.data() + line.name.size(), section);
            if (inWanted) seenWanted = true;
            continue;
        }
        if (!inWanted || !SameName(line.name.data(), line.name.data() + line.name.size(), key)) {
            continue;
        }
        if (!line.hasEquals) return result;  // the first key of that name has no value
        result.found = true;
        result.value = line.value;
        return result;
    }
    return result;
}

// Removes one pair of matching quotes around a text of two characters or more.
std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::string DefaultTextOf(const char* defaultText) {
    std::string text = defaultText != nullptr ? defaultText : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return Unquoted(text);
}

// Copies whole characters of `text`, up to a zero byte, while they fit in (size - 1) / 3 UTF-16
// units: a value is cut after decoding, never inside a character. Answers the units copied.
uint32_t CopyOut(const std::string& text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const uint32_t room = (size - 1) / 3;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    size_t bytes = 0;
    uint32_t units = 0;
    while (p[bytes] != 0) {
        size_t length = 0;
        const uint32_t more = Utf8Units(p + bytes, &length);
        if (units + more > room) break;
        units += more;
        bytes += length;
    }
    memcpy(buffer, text.data(), bytes);
    buffer[bytes] = '\0';
    return units;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// UTF-16 in the byte order given, its mark left out: surrogate pairs joined, a lone surrogate as
// U+FFFD, an odd last byte dropped.
std::string FromUtf16(const std::string& bytes, size_t from, bool bigEndian) {
    std::string text;
    const auto unit = [&](size_t at) {
        const unsigned char a = static_cast<unsigned char>(bytes[at]);
        const unsigned char b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t at = from; at + 1 < bytes.size(); at += 2) {
        uint32_t value = unit(at);
        if (value >= 0xD800 && value <= 0xDBFF && at + 3 < bytes.size()) {
            const uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        Utf8Append(value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : value, &text);
    }
    return text;
}

// UTF-8 with every byte that is no UTF-8 as U+FFFD.
std::string AsUtf8(const std::string& bytes, size_t from) {
    std::string text;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
    for (size_t at = from; at < bytes.size();) {
        const size_t length = Utf8SequenceLength(p + at);
        if (length == 0) {
            Utf8Append(0xFFFD, &text);
            ++at;
        } else {
            text.append(bytes, at, length);
            at += length;
        }
    }
    return text;
}

// Valid UTF-8 throughout: the test that tells a UTF-8 file without a mark from one in the code
// page, whose bytes above 0x7F almost never fall into UTF-8's form. A file of ASCII alone reads
// the same either way.
bool IsUtf8(const std::string& bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = p[at] < 0x80 ? 1 : Utf8SequenceLength(p + at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::string DecodeSettingsText(const std::string& bytes) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return AsUtf8(bytes, 3);
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return FromUtf16(bytes, 2, false);
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) return FromUtf16(bytes, 2, true);
    if (IsUtf8(bytes)) return bytes;
    std::string text;
    BackendCodePageToUtf8(bytes.data(), bytes.size(), &text);
    return text;
}

bool ProfileNamesMatch(const std::string& name, const char* wanted) {
    return SameName(name.data(), name.data() + name.size(), wanted);
}

uint32_t ProfileTextString(const std::string& text, const char* section, const char* key,
                           const char* defaultText, char* buffer, uint32_t size) {
    if (section != nullptr && key != nullptr) {
        const KeyLookup lookup = FindKey(text, Trimmed(section), Trimmed(key));
        if (lookup.found) return CopyOut(Unquoted(lookup.value), buffer, size);
    }
    return CopyOut(DefaultTextOf(defaultText), buffer, size);
}

uint32_t ProfileReadString(const char* section, const char* key, const char* defaultText,
                           char* buffer, uint32_t size, const char* path) {
    std::string contents;
    if (path == nullptr || !ReadSettingsText(path, &contents)) {
        return CopyOut(DefaultTextOf(defaultText), buffer, size);
    }
    return ProfileTextString(contents, section, key, defaultText, buffer, size);
}

void ProfileTextLines(const std::string& text, std::vector<ProfileLine>* lines) {
    lines->clear();
    const char* p = text.data();
    ProfileLine line;
    while (NextLine(p, text.data() + text.size(), &line)) lines->push_back(line);
}

bool ProfileReadLines(const char* path, std::vector<ProfileLine>* lines) {
    lines->clear();
    std::string contents;
    if (path == nullptr || !ReadSettingsText(path, &contents)) return false;
    ProfileTextLines(contents, lines);
    return true;
}

uint32_t ProfileParseNumber(const char* text) {
    const char* p = text;
    while (*p != '\0' && static_cast<unsigned char>(*p) <= 0x20) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        base = p[1] == 'x' ? 16 : (p[1] == 'o' ? 8 : 2);
        p += 2;
    }
    uint32_t value = 0;
    for (; DigitValue(*p) < base; ++p) value = value * static_cast<uint32_t>(base) + DigitValue(*p);
    return negative ? 0u - value : value;
}

namespace {

uint32_t NumberOrDefault(const char* text, int32_t defaultValue) {
    if (text[0] == '\0') return static_cast<uint32_t>(defaultValue);
    return ProfileParseNumber(text);
}

}  // namespace

uint32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                        const char* path) {
    char text[3 * 29 + 1];  // as the system reads it, at most 29 characters count
    ProfileReadString(section, key, "", text, sizeof text, path);
    return NumberOrDefault(text, defaultValue);
}

uint32_t ProfileTextInt(const std::string& contents, const char* section, const char* key,
                        int32_t defaultValue) {
    char text[3 * 29 + 1];
    ProfileTextString(contents, section, key, "", text, sizeof text);
    return NumberOrDefault(text, defaultValue);
}
