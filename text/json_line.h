// One line of JSON, the form of the tool's own records: texts written as JSON strings, and a line
// read back into a plain tree of values. The reader takes any bytes, a torn or foreign line
// included, and only answers whether they are one JSON object.
#ifndef QX40_TEXT_JSON_LINE_H
#define QX40_TEXT_JSON_LINE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// A JSON string of the tool's own UTF-8 text (paths, error lines, names from the settings): its
// characters as they are; control characters, and any byte that is no UTF-8, as \u00XX.
std::string JsonQuoted(const char* text);

// A JSON string of `length` bytes that are not text (a printer's serial, the readout's fields):
// every byte that is not printable ASCII as \u00XX, so that the line is valid UTF-8 whatever
// they were.
std::string JsonQuotedBytes(const char* bytes, size_t length);

enum JsonType { kJsonNull, kJsonBoolean, kJsonNumber, kJsonString, kJsonObject, kJsonArray };

struct JsonMember;

// A value read back: a string's text (UTF-8), a number as it was written, "true" or "false"; an
// object's members in their order, or an array's items (with empty names).
typedef struct JsonValue {
    JsonType type;
    std::string text;
    std::vector<JsonMember> members;
} JsonValue;

typedef struct JsonMember {
    std::string name;
    JsonValue value;
} JsonMember;

// Reads `line` (spaces around it aside) as one JSON object into `object`. Answers false for
// anything else: a line cut short, two values, an array, bytes that are no JSON.
bool ReadJsonObject(const std::string& line, JsonValue* object);

// The member `name` of an object, or null (also when `object` is null or no object).
const JsonValue* JsonField(const JsonValue* object, const char* name);

// A string member's text, or empty when it is missing or no string.
std::string JsonFieldText(const JsonValue* object, const char* name);

// A whole-number member; answers false when it is missing or no whole number that fits.
bool JsonFieldWhole(const JsonValue* object, const char* name, int64_t* value);

#endif
