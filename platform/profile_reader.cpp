#include "profile_reader.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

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

bool ReadWholeFile(const char* path, std::string* contents) {
    // Only a regular file is read: opening a pipe blocks, and a device may never end.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) contents->append(chunk, got);
    fclose(file);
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

// Where the lines of a file's contents begin: after a UTF-8 mark; nowhere for a UTF-16 file,
// which reads as one without sections.
bool LinesBegin(const std::string& contents, const char** p) {
    *p = contents.data();
    const char* fileEnd = *p + contents.size();
    if (fileEnd - *p >= 3 && memcmp(*p, "\xEF\xBB\xBF", 3) == 0) *p += 3;
    return !(fileEnd - *p >= 2 &&
             (memcmp(*p, "\xFF\xFE", 2) == 0 || memcmp(*p, "\xFE\xFF", 2) == 0));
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
    const char* p = nullptr;
    if (!LinesBegin(contents, &p)) return result;
    const char* fileEnd = contents.data() + contents.size();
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

uint32_t CopyOut(const std::string& text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t count = text.size() < size - 1 ? text.size() : size - 1;
    const size_t zero = text.find('\0');
    if (zero != std::string::npos && zero < count) count = zero;
    memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<uint32_t>(count);
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

uint32_t ProfileReadString(const char* section, const char* key, const char* defaultText,
                           char* buffer, uint32_t size, const char* path) {
    std::string contents;
    if (section != nullptr && key != nullptr && path != nullptr && ReadWholeFile(path, &contents)) {
        const KeyLookup lookup = FindKey(contents, Trimmed(section), Trimmed(key));
        if (lookup.found) return CopyOut(Unquoted(lookup.value), buffer, size);
    }
    return CopyOut(DefaultTextOf(defaultText), buffer, size);
}

bool ProfileReadLines(const char* path, std::vector<ProfileLine>* lines) {
    lines->clear();
    std::string contents;
    if (path == nullptr || !ReadWholeFile(path, &contents)) return false;
    const char* p = nullptr;
    if (!LinesBegin(contents, &p)) return true;
    ProfileLine line;
    while (NextLine(p, contents.data() + contents.size(), &line)) lines->push_back(line);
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

uint32_t ProfileReadInt(const char* section, const char* key, int32_t defaultValue,
                        const char* path) {
    char text[30];
    ProfileReadString(section, key, "", text, sizeof text, path);
    if (text[0] == '\0') return static_cast<uint32_t>(defaultValue);
    return ProfileParseNumber(text);
}
