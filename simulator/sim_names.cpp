/*
 * Checks the section and key names of a simulator profile against fixed tables, and stops at the
 * first one the tables do not hold. SimJudgeNames walks the lines in file order, carrying the
 * current section from each header to the keys below it, and on a miss builds a refusal that may
 * suggest a near name. SimMistypedKitMark uses the same lookups to spot a misspelt kit marker.
 * SimParseImageVersion serves both this judgement and the later loading of the scenario, so both
 * accept the same image values. The tables are constant, and no state is kept between calls.
 */
#include "simulator/sim_names.h"

#include <stdlib.h>
#include <string.h>

#include "printerlib/image_kinds.h"
#include "text/hex_digit.h"
#include "text/name_match.h"
#include "text/sha256.h"

namespace {

// Each key table must end in nullptr, because KnownKey and NearestKey stop only there. A key that
// the scenario loader reads but its table lacks would get a file using it refused before loading.
const char* const kFleetKeys[] = {"COUNT",      "CALL_DELAY_MS", "STATUS_DELAY_MS", "LINK_KBPS",
                                  "REWRITE_MS", "SEND_MAX",      "BUSY_COUNT",      "STATUS",
                                  "INFO_FAIL",  "INFO_LENGTH",   "INFO_FILL",       nullptr};

// The _NAME, _TYPE, _DATE and _VERSION entries must agree with the keys that ReadProgramBlocks
// builds from kImageKinds, so a new image kind needs four more here.
const char* const kPrinterKeys[] = {
    "REWRITE_MS", "SEND_MAX",      "BUSY_COUNT", "STATUS",      "INFO_FAIL",  "INFO_LENGTH",
    "INFO_FILL",  "KEEPS_VERSION", "SERIAL",     "SERIAL_HEX",  "USB_NAME",   "USB_TYPE",
    "USB_DATE",   "USB_VERSION",   "MAIN_NAME",  "MAIN_TYPE",   "MAIN_DATE",  "MAIN_VERSION",
    "DSP_NAME",   "DSP_TYPE",      "DSP_DATE",   "DSP_VERSION", "TABLE_NAME", "TABLE_TYPE",
    "TABLE_DATE", "TABLE_VERSION", nullptr};

// SERIAL and SERIAL_HEX go together wherever ReadSerial is used, since it tries the hex form first
// and then the text.
const char* const kFaultKeys[] = {"OP",   "AT",    "TIMES",  "ACTION",     "FILE",
                                  "CODE", "VALUE", "SERIAL", "SERIAL_HEX", nullptr};

const char* const kListKeys[] = {"CHANGE_AFTER", "REMOVE",     "RETURN_AFTER", "REPLACE",
                                 "SERIAL",       "SERIAL_HEX", "ORDER",        nullptr};

const char* const kRehearsalKeys[] = {"KIT", nullptr};

// One section the simulator reads: a name alone, or a name and a number from 1 to `highest`
// (PRINTER1, FAULT12); its keys, or none for [IMAGES], whose keys are digests.
struct SimSection {
    const char* name;
    // 0 for a section that stands alone and takes no number.
    unsigned highest;
    const char* const* keys;
};

// The upper ends match the loader: LoadPrinters caps the fleet at 65535 and LoadFaults reads
// FAULT1 to FAULT64. Raising one side alone would refuse sections that are read, or pass ones that
// are ignored.
const SimSection kSections[] = {
    {"FLEET", 0, kFleetKeys}, {"PRINTER", 65535, kPrinterKeys}, {"FAULT", 64, kFaultKeys},
    {"LIST", 0, kListKeys},   {"IMAGES", 0, nullptr},           {"REHEARSAL", 0, kRehearsalKeys},
};
const int kSectionCount = static_cast<int>(sizeof kSections / sizeof kSections[0]);

// Where the judgement stands in the file.
enum { kBeforeAnySection = -1 };

bool Digits(const std::string& text) {
    // Nine digits at most keep the value below 2^32, so strtoul cannot overflow even where
    // unsigned long has 32 bits.
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether `name` begins with `prefix`, ASCII letters without regard to their case.
bool BeginsWith(const std::string& name, const char* prefix) {
    const size_t length = strlen(prefix);
    return name.size() >= length && ProfileNamesMatch(name.substr(0, length), prefix);
}

int SectionOf(const std::string& name) {
    for (int s = 0; s < kSectionCount; ++s) {
        const SimSection& section = kSections[s];
        if (section.highest == 0) {
            if (ProfileNamesMatch(name, section.name)) return s;
            continue;
        }
        // PRINTER1, never PRINTER01 nor PRINTER0: the number as the simulator writes it.
        if (!BeginsWith(name, section.name)) continue;
        const std::string number = name.substr(strlen(section.name));
        // Digits refuses an empty string, so a bare PRINTER stops here and number[0] is a real
        // digit.
        if (!Digits(number) || number[0] == '0') continue;
        // The limit is the table's and not the fleet's COUNT: PRINTER9 passes even in a fleet of
        // two.
        if (strtoul(number.c_str(), nullptr, 10) <= section.highest) return s;
    }
    return -1;
}

// The name of a numbered section nearest to what was typed: its own number when it has one in
// the section's range, else the nearest end of the range.
std::string NumberedName(const SimSection& section, const std::string& typed) {
    size_t start = typed.size();
    while (start > 0 && typed[start - 1] >= '0' && typed[start - 1] <= '9') --start;
    const std::string digits = typed.substr(start);
    unsigned long number = 1;
    if (!digits.empty()) {
        // More than nine digits count as past the range without being converted. For FAULT,
        // "FALT12" gives FAULT12, "FALT99" gives FAULT64, and "FALT" or "FALT0" gives FAULT1.
        number = Digits(digits) ? strtoul(digits.c_str(), nullptr, 10) : section.highest;
        if (number < 1) number = 1;
        if (number > section.highest) number = section.highest;
    }
    return section.name + std::to_string(number);
}

// The section that `typed` is a near miss of, as "[PRINTER1]", or empty.
std::string NearestSection(const std::string& typed) {
    std::vector<std::string> names;
    for (const SimSection& section : kSections) {
        names.push_back(section.highest == 0 ? section.name : NumberedName(section, typed));
    }
    // The pointers are taken only once `names` is full; a later push_back could move the strings
    // and leave them dangling.
    std::vector<const char*> candidates;
    for (const std::string& name : names) candidates.push_back(name.c_str());
    const int near = NearestName(typed, candidates);
    // Candidates stand in the order of `names`, so the index found serves for both.
    return near < 0 ? "" : "[" + names[near] + "]";
}

bool KnownKey(const char* const* keys, const std::string& name) {
    for (int k = 0; keys[k] != nullptr; ++k) {
        if (ProfileNamesMatch(name, keys[k])) return true;
    }
    return false;
}

std::string NearestKey(const char* const* keys, const std::string& name) {
    std::vector<const char*> candidates;
    for (int k = 0; keys[k] != nullptr; ++k) candidates.push_back(keys[k]);
    const int near = NearestName(name, candidates);
    return near < 0 ? "" : keys[near];
}

// Index of the kit's own marker section in kSections.
int RehearsalSection() {
    // Found by its key table and not by a fixed index, so kSections can be reordered. The entry
    // must stay: with -1 as the marker, SimMistypedKitMark would take an unknown section for the
    // kit's own.
    for (int s = 0; s < kSectionCount; ++s) {
        if (kSections[s].keys == kRehearsalKeys) return s;
    }
    return -1;
}

// Two hex digits, as a version's byte is written.
bool HexByte(const std::string& text, size_t at, uint8_t* byte) {
    // Reads two characters from `at` without a length check; the caller must have made sure that
    // both exist.
    const int high = HexDigitValue(text[at]);
    const int low = HexDigitValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    *byte = static_cast<uint8_t>(high * 16 + low);
    return true;
}

// "which is not a setting; did you mean NAME?", without the question when nothing is near.
std::string NotKnown(const char* what, const std::string& near) {
    return std::string(", which is not a ") + what +
           (near.empty() ? "." : "; did you mean " + near + "?");
}

}  // namespace

bool SimJudgeNames(const std::vector<ProfileLine>& lines, const std::string& path,
                   std::string* refusal) {
    const std::string file = "The rehearsal file " + path;
    int current = kBeforeAnySection;
    std::string section;
    for (const ProfileLine& line : lines) {
        if (line.header) {
            current = SectionOf(line.name);
            section = line.name;
            // An unknown section returns below, so past the first header `current` is always a
            // valid index into kSections.
            if (current >= 0) continue;
            *refusal = file + " names [" + ShownName(line.name) + "]" +
                       NotKnown("section", NearestSection(line.name));
            return false;
        }
        // Tested before the section check, so that notes at the top of a file, above any header,
        // are accepted.
        if (IsNoteName(line.name)) continue;
        if (current == kBeforeAnySection) {
            *refusal = file + " names " + ShownName(line.name) +
                       " before any section, which is not a setting.";
            return false;
        }
        const char* const* keys = kSections[current].keys;
        if (keys == nullptr) {
            uint8_t digest[kSha256Size];
            if (!ParseSha256Hex(line.name.c_str(), digest)) {
                *refusal = file + " has the digest " + ShownName(line.name) + " in [" +
                           ShownName(section) + "], which is not 64 hex digits.";
                return false;
            }
            // Only the yes or no of the parse matters here; LoadKnownImages parses the value again
            // to keep the results.
            int kind = 0;
            uint8_t major = 0;
            uint8_t minor = 0;
            // A digest alone gives no version: the kit has nothing to show for it.
            if (line.value.empty() || SimParseImageVersion(line.value, &kind, &major, &minor)) {
                continue;
            }
            *refusal = file + " gives " + ShownName(line.value) + " in [" + ShownName(section) +
                       "]; a value is a kind and a version, such as MAIN 03.10.";
            return false;
        }
        if (KnownKey(keys, line.name)) continue;
        *refusal = file + " names " + ShownName(line.name) + " in [" + ShownName(section) + "]" +
                   NotKnown("setting", NearestKey(keys, line.name));
        return false;
    }
    return true;
}

bool SimMistypedKitMark(const std::vector<ProfileLine>& lines) {
    const int marker = RehearsalSection();
    bool inMarker = false;
    for (const ProfileLine& line : lines) {
        if (line.header) {
            const int section = SectionOf(line.name);
            inMarker = section == marker;
            // A correctly written [REHEARSAL] has an index of 0 or more and so is not a near miss.
            // The brackets are part of what NearestSection returns.
            if (section < 0 && NearestSection(line.name) == "[REHEARSAL]") return true;
            continue;
        }
        // Only the key's name counts: KIT=0 is no typo, just a file that does not mark itself as
        // the kit.
        if (inMarker && !IsNoteName(line.name) && !KnownKey(kRehearsalKeys, line.name)) {
            return true;
        }
    }
    return false;
}

bool SimParseImageVersion(const std::string& value, int* kind, uint8_t* major, uint8_t* minor) {
    // For "MAIN 03.10", `space` is 4 and `version` is 5, leaving the 5 characters required; major
    // becomes 3 and minor 16, as the digits are hex. A trailing space makes the rest 6 long and
    // the value is refused.
    const size_t space = value.find_first_of(" \t");
    const size_t version = value.find_first_not_of(" \t", space);
    // The length test must come first, as it keeps the index of the point and both HexByte calls
    // inside the string.
    if (space == std::string::npos || version == std::string::npos || value.size() - version != 5 ||
        value[version + 2] != '.' || !HexByte(value, version, major) ||
        !HexByte(value, version + 3, minor)) {
        return false;
    }
    const std::string name = value.substr(0, space);
    // An unknown kind fails only after both version bytes are written, so callers must not use the
    // outputs when the answer is false.
    for (int k = 0; k < kImageKindCount; ++k) {
        if (ProfileNamesMatch(name, kImageKinds[k].name)) {
            *kind = k;
            return true;
        }
    }
    return false;
}
