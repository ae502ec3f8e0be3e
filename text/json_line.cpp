/*
 * Writes texts as quoted JSON strings and parses a line back into a tree of values. The parser is
 * a recursive descent over one shared cursor: each step moves the cursor past what it accepts and
 * answers false at the first mismatch, and that false passes straight up, so the whole line is
 * refused. Nothing is undone on failure, so a half-built tree may remain. The field lookups work
 * on the finished tree and treat a missing member or a wrong type as an ordinary answer.
 */
#include "text/json_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/utf8.h"

namespace {

// Deeper than any record of the tool's: a line nested further is not one of them.
const int kDeepest = 32;

void AppendEscaped(unsigned char c, std::string* out) {
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\u%04x", c);
    *out += escaped;
}

// The text is held by reference and must outlive the reader. The cursor `at` may equal the text's
// size but never passes it, which TakeWord relies on.
struct Reader {
    const std::string& text;
    size_t at;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipSpaces(Reader* r) {
    while (r->at < r->text.size() && IsSpace(r->text[r->at])) ++r->at;
}

bool Take(Reader* r, char c) {
    if (r->at >= r->text.size() || r->text[r->at] != c) return false;
    ++r->at;
    return true;
}

// compare clips to what is left of the text, so a word cut short at the end is a mismatch. It
// throws when `at` is past the size, hence the rule on the cursor.
bool TakeWord(Reader* r, const char* word) {
    const size_t length = strlen(word);
    if (r->text.compare(r->at, length, word) != 0) return false;
    r->at += length;
    return true;
}

// A bad digit leaves the cursor part of the way through and `value` half built, which is harmless
// because the callers then give up the line.
bool ReadHex4(Reader* r, uint32_t* value) {
    if (r->at + 4 > r->text.size()) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = r->text[r->at++];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        *value = *value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// "\u" and four digits, and the low half after a high surrogate.
bool ReadEscapedCharacter(Reader* r, std::string* out) {
    uint32_t value = 0;
    if (!ReadHex4(r, &value)) return false;
    // A low surrogate with no high one before it is no character.
    if (value >= 0xDC00 && value <= 0xDFFF) return false;
    if (value >= 0xD800 && value <= 0xDBFF) {
        uint32_t low = 0;
        if (!TakeWord(r, "\\u") || !ReadHex4(r, &low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
        }
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
    }
    Utf8Append(value, out);
    return true;
}

// Appends to `out`, so the caller passes it in empty. Bytes from 0x80 up are taken as they are,
// without a check that they form UTF-8.
bool ReadString(Reader* r, std::string* out) {
    if (!Take(r, '"')) return false;
    while (r->at < r->text.size()) {
        const unsigned char c = static_cast<unsigned char>(r->text[r->at]);
        if (c == '"') {
            ++r->at;
            return true;
        }
        // JSON allows control characters in a string only in escaped form.
        if (c < 0x20) return false;
        if (c != '\\') {
            *out += static_cast<char>(c);
            ++r->at;
            continue;
        }
        // A backslash as the last byte of the line has nothing to escape.
        if (++r->at >= r->text.size()) return false;
        const char escaped = r->text[r->at++];
        const char* const from = "\"\\/bfnrt";
        const char* const to = "\"\\/\b\f\n\r\t";
        // strchr also finds the closing zero byte of `from`, so without this test a backslash
        // before a zero byte would pass as an escape.
        const char* found = escaped != '\0' ? strchr(from, escaped) : nullptr;
        if (found != nullptr) {
            *out += to[found - from];
        } else if (escaped != 'u' || !ReadEscapedCharacter(r, out)) {
            return false;
        }
    }
    return false;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// False when there is no digit at all, which refuses "-", "1." and "1e".
bool ReadDigits(Reader* r) {
    const size_t start = r->at;
    while (r->at < r->text.size() && IsDigit(r->text[r->at])) ++r->at;
    return r->at > start;
}

// Only the form is checked and the text is kept as written, so no precision is lost here. For "01"
// it stops after the 0, and the caller then refuses the 1 because it is no comma, bracket or end.
bool ReadNumber(Reader* r, std::string* out) {
    const size_t start = r->at;
    Take(r, '-');
    if (Take(r, '0')) {
        // A leading zero stands alone.
    } else if (!ReadDigits(r)) {
        return false;
    }
    if (Take(r, '.') && !ReadDigits(r)) return false;
    if (Take(r, 'e') || Take(r, 'E')) {
        if (!Take(r, '+')) Take(r, '-');
        if (!ReadDigits(r)) return false;
    }
    *out = r->text.substr(start, r->at - start);
    return true;
}

// Declared ahead because values and members call each other.
bool ReadValue(Reader* r, JsonValue* value, int depth);

// An object's members or an array's items, after its opening bracket.
bool ReadMembers(Reader* r, JsonValue* value, bool named, char close, int depth) {
    SkipSpaces(r);
    // The closing bracket is accepted without a value only here, before the first item. After a
    // comma a value must follow, so "[1,]" fails.
    if (Take(r, close)) return true;
    for (;;) {
        JsonMember member;
        SkipSpaces(r);
        if (named) {
            if (!ReadString(r, &member.name)) return false;
            SkipSpaces(r);
            if (!Take(r, ':')) return false;
        }
        if (!ReadValue(r, &member.value, depth + 1)) return false;
        // Repeated names are all kept, in order; JsonField later answers the first.
        value->members.push_back(std::move(member));
        SkipSpaces(r);
        if (Take(r, close)) return true;
        if (!Take(r, ',')) return false;
    }
}

// The outermost value has depth 0 and the limit bounds the recursion, so a hostile or torn line
// cannot exhaust the stack. The value is cleared first, so a caller may reuse one.
bool ReadValue(Reader* r, JsonValue* value, int depth) {
    if (depth > kDeepest) return false;
    SkipSpaces(r);
    value->type = kJsonNull;
    value->text.clear();
    value->members.clear();
    if (r->at >= r->text.size()) return false;
    switch (r->text[r->at]) {
        case '{':
            ++r->at;
            value->type = kJsonObject;
            return ReadMembers(r, value, true, '}', depth);
        case '[':
            ++r->at;
            value->type = kJsonArray;
            return ReadMembers(r, value, false, ']', depth);
        case '"':
            value->type = kJsonString;
            return ReadString(r, &value->text);
        case 't':
        case 'f':
            value->type = kJsonBoolean;
            // The first letter picks the word and TakeWord then compares all of it, so "tru"
            // fails.
            value->text = r->text[r->at] == 't' ? "true" : "false";
            return TakeWord(r, value->text.c_str());
        case 'n':
            return TakeWord(r, "null");
        // Whatever starts no other value is tried as a number, and ReadNumber refuses it if it is
        // none.
        default:
            value->type = kJsonNumber;
            return ReadNumber(r, &value->text);
    }
}

}  // namespace

// A sequence length above 1 is copied whole; a length of 0 marks a byte that is no UTF-8, which is
// escaped alone so that reading resumes at the very next byte.
std::string JsonQuoted(const char* text) {
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const size_t length = Utf8SequenceLength(p);
        if (length > 1) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
            continue;
        }
        const unsigned char c = *p++;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || length == 0) {
            AppendEscaped(c, &out);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonQuotedBytes(const char* bytes, size_t length) {
    std::string out = "\"";
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            AppendEscaped(c, &out);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool ReadJsonObject(const std::string& line, JsonValue* object) {
    Reader r{line, 0};
    SkipSpaces(&r);
    // Other kinds of value are turned away before anything is parsed, and `object` is then left
    // untouched.
    if (r.at >= line.size() || line[r.at] != '{') return false;
    if (!ReadValue(&r, object, 0)) return false;
    SkipSpaces(&r);
    // Anything but spaces after the closing brace, such as a second object, makes the line
    // invalid.
    return r.at == line.size();
}

// The answer points into `object` and is valid only while that is neither changed nor destroyed.
const JsonValue* JsonField(const JsonValue* object, const char* name) {
    if (object == nullptr || object->type != kJsonObject) return nullptr;
    for (const JsonMember& member : object->members) {
        if (member.name == name) return &member.value;
    }
    return nullptr;
}

std::string JsonFieldText(const JsonValue* object, const char* name) {
    const JsonValue* value = JsonField(object, name);
    return value != nullptr && value->type == kJsonString ? value->text : std::string();
}

bool JsonFieldWhole(const JsonValue* object, const char* name, int64_t* value) {
    const JsonValue* field = JsonField(object, name);
    if (field == nullptr || field->type != kJsonNumber || field->text.empty()) return false;
    const std::string& digits = field->text;
    // Eighteen characters, a minus sign included, always fit in 64 bits, so strtoll cannot
    // overflow. "1.0" and "1e3" are refused although their values are whole. `value` is not
    // written on failure.
    if (digits.find_first_of(".eE") != std::string::npos || digits.size() > 18) return false;
    *value = strtoll(digits.c_str(), nullptr, 10);
    return true;
}
