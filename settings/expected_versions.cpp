/*
 * Parses version text into two bytes and compares a printer's version with the expected one.
 */
#include "settings/expected_versions.h"

#include "text/hex_digit.h"

namespace {

bool ParseByte(const char* text, uint8_t* value) {
    const int high = HexDigitValue(text[0]);
    // The second character is read only after a valid first, so a text that ends early is not read
    // past its zero byte.
    const int low = high < 0 ? -1 : HexDigitValue(text[1]);
    if (low < 0) return false;
    *value = static_cast<uint8_t>(high * 16 + low);
    return true;
}

}  // namespace

int ParseVersion(const char* text, uint8_t* major, uint8_t* minor) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!ParseByte(text, &high) || text[2] != '.' || !ParseByte(text + 3, &low) ||
        text[5] != '\0') {
        return 0;
    }
    *major = high;
    *minor = low;
    return 1;
}

int RunsNewerVersion(const ExpectedVersions* versions, int kind, uint8_t major, uint8_t minor) {
    if (!versions->given[kind] || (major == 0xFF && minor == 0xFF)) return 0;
    // The major byte goes on top, so the minor decides only between equal majors: 03.0a is 778 and
    // 03.10 is 784.
    const unsigned shown = (static_cast<unsigned>(major) << 8) | minor;
    const unsigned wanted =
        (static_cast<unsigned>(versions->major[kind]) << 8) | versions->minor[kind];
    return shown > wanted ? 1 : 0;
}

int AnyVersionExpected(const ExpectedVersions* versions) {
    for (int k = 0; k < kImageKindCount; ++k) {
        if (versions->given[k]) return 1;
    }
    return 0;
}
