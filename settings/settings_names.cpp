#include "settings/settings_names.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "text/text_join.h"

namespace {

enum { kMaxKeys = 5, kShownNameLength = 40 };

// One section the tool knows, with its keys. The sections this project added stop the tool on
// any name they do not know; the older ones may hold notes that stored settings files carry.
struct KnownSection {
    const char* name;
    bool added;
    bool readByInventory;
    const char* keys[kMaxKeys];
    const char* silent;  // a key that is known to be there and not read
};

const KnownSection kSections[] = {
    {"USB", false, false, {"FILEPATH", "SHA256"}, "RESET"},
    {"MAIN", false, false, {"FILEPATH", "RESET", "SHA256"}, nullptr},
    {"DSP", false, false, {"FILEPATH", "RESET", "SHA256"}, nullptr},
    {"TABLE", false, false, {"FILEPATH", "RESET", "SHA256"}, nullptr},
    {"TIME", false, false, {"USB_WAIT_TIME", "DISP_WAIT_TIME", "WAIT_LIMIT"}, nullptr},
    {"REPORT", true, true, {"FILEPATH", "SUMMARY", "EXIT_STATUS"}, nullptr},
    {"PRINTERS", true, true, {"SERIALS", "PARALLEL"}, nullptr},
    {"VERSIONS", true, true, {"USB", "MAIN", "DSP", "TABLE", "SKIP_CURRENT"}, nullptr},
};
const int kSectionCount = static_cast<int>(sizeof kSections / sizeof kSections[0]);

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The most changes that still make a near miss of `known`.
int NearMissLimit(const char* known) {
    return strlen(known) < 6 ? 1 : 2;
}

// Takes `known` as the best near miss of `typed` so far when it is one and nearer than the best
// (*bestDistance, 99 before any).
bool NearerMiss(const std::string& typed, const char* known, int* bestDistance) {
    const int distance = NameDistance(typed.c_str(), known);
    if (distance <= 0 || distance > NearMissLimit(known) || distance >= *bestDistance) return false;
    *bestDistance = distance;
    return true;
}

bool IsComment(const std::string& name) {
    return !name.empty() && (name[0] == ';' || name[0] == '#');
}

int KeyIndex(const KnownSection& section, const std::string& name) {
    for (int k = 0; k < kMaxKeys && section.keys[k] != nullptr; ++k) {
        if (ProfileNamesMatch(name, section.keys[k])) return k;
    }
    return -1;
}

int NearestKey(const KnownSection& section, const std::string& name) {
    int best = -1;
    int bestDistance = 99;
    for (int k = 0; k < kMaxKeys && section.keys[k] != nullptr; ++k) {
        if (NearerMiss(name, section.keys[k], &bestDistance)) best = k;
    }
    return best;
}

int SectionIndex(const std::string& name) {
    for (int s = 0; s < kSectionCount; ++s) {
        if (ProfileNamesMatch(name, kSections[s].name)) return s;
    }
    return -1;
}

bool Judged(int section, bool inventory) {
    return !inventory || kSections[section].readByInventory;
}

int NearestSection(const std::string& name, bool inventory) {
    int best = -1;
    int bestDistance = 99;
    for (int s = 0; s < kSectionCount; ++s) {
        if (Judged(s, inventory) && NearerMiss(name, kSections[s].name, &bestDistance)) best = s;
    }
    return best;
}

// The sections other than `except` that have the key `name`, as "[USB]", "[MAIN] or [DSP]", ...
std::string OwnersOf(const std::string& name, int except) {
    std::vector<std::string> owners;
    for (int s = 0; s < kSectionCount; ++s) {
        if (s != except && KeyIndex(kSections[s], name) >= 0) {
            owners.push_back(std::string("[") + kSections[s].name + "]");
        }
    }
    return JoinWords(owners, "or");
}

// A name as the console shows it: control characters as '?', and cut, never inside a UTF-8
// character, when it is long.
std::string Shown(const std::string& name) {
    std::string text;
    size_t length = name.size();
    bool cut = false;
    if (length > kShownNameLength) {
        length = kShownNameLength;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
        cut = true;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        text += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return cut ? text + "..." : text;
}

bool SameLine(const ProfileLine& a, const ProfileLine& b) {
    return a.hasEquals == b.hasEquals && a.value == b.value;
}

// The key lines of each known section's first occurrence: what the reader takes its values from.
typedef std::vector<std::vector<const ProfileLine*>> FirstKeys;

FirstKeys CollectFirstKeys(const std::vector<ProfileLine>& lines) {
    FirstKeys keys(kSectionCount);
    std::vector<bool> seen(kSectionCount, false);
    int current = -1;
    for (const ProfileLine& line : lines) {
        if (line.header) {
            const int section = SectionIndex(line.name);
            current = section >= 0 && !seen[section] ? section : -1;
            if (section >= 0) seen[section] = true;
        } else if (current >= 0 && !IsComment(line.name)) {
            keys[current].push_back(&line);
        }
    }
    return keys;
}

const ProfileLine* FirstOf(const std::vector<const ProfileLine*>& keys, const std::string& name) {
    for (const ProfileLine* line : keys) {
        if (ProfileNamesMatch(line->name, name.c_str())) return line;
    }
    return nullptr;
}

// True when a later occurrence of a section, its key lines from `at` on, would give a value
// that the first does not.
bool RepeatDiffers(const std::vector<ProfileLine>& lines, size_t at,
                   const std::vector<const ProfileLine*>& first) {
    for (size_t i = at; i < lines.size() && !lines[i].header; ++i) {
        if (IsComment(lines[i].name)) continue;
        const ProfileLine* earlier = FirstOf(first, lines[i].name);
        if (earlier == nullptr || !SameLine(*earlier, lines[i])) return true;
    }
    return false;
}

struct Judgement {
    SettingsWarnings* warnings;
    char* stop;
    size_t stopSize;
    bool stopped;
};

void Warn(Judgement* j, const std::string& text) {
    AddSettingsWarning(j->warnings, text.c_str());
}

void Stop(Judgement* j, const std::string& text) {
    snprintf(j->stop, j->stopSize, "%s", text.c_str());
    j->stopped = true;
}

std::string NotASetting(const std::string& key, const std::string& section) {
    return "The settings file names " + Shown(key) + " in [" + Shown(section) +
           "], which is not a setting";
}

// A key line of the first occurrence of the known section `s`, written there as `section`.
void JudgeKey(Judgement* j, const std::vector<ProfileLine>& lines, size_t at, int s,
              const std::string& section, const FirstKeys& firstKeys) {
    const KnownSection& known = kSections[s];
    const ProfileLine& line = lines[at];
    if (KeyIndex(known, line.name) >= 0) {
        // Given twice: only the first line of the name counts, even one without a value.
        const ProfileLine* first = FirstOf(firstKeys[s], line.name);
        if (first == &line) {
            for (size_t i = at + 1; i < lines.size() && !lines[i].header; ++i) {
                if (!ProfileNamesMatch(lines[i].name, line.name.c_str()) ||
                    SameLine(lines[i], line)) {
                    continue;
                }
                Warn(j, Shown(line.name) + " in [" + Shown(section) +
                            "] is given twice; the first is used.");
                break;
            }
        }
        return;
    }
    if (known.silent != nullptr && ProfileNamesMatch(line.name, known.silent)) return;
    const std::string owners = OwnersOf(line.name, s);
    if (!owners.empty()) {
        Stop(j, NotASetting(line.name, section) + "; did you mean it in " + owners + "?");
        return;
    }
    const int near = NearestKey(known, line.name);
    if (near >= 0) {
        const bool present = FirstOf(firstKeys[s], known.keys[near]) != nullptr;
        const std::string question = std::string("; did you mean ") + known.keys[near] + "?";
        if (known.added || !present) {
            Stop(j, NotASetting(line.name, section) + question);
        } else {
            Warn(j, Shown(line.name) + " in [" + Shown(section) +
                        "] is not a setting and is ignored" + question);
        }
        return;
    }
    if (known.added) {
        Stop(j, NotASetting(line.name, section) + ".");
    } else {
        Warn(j, Shown(line.name) + " in [" + Shown(section) + "] is not a setting and is ignored.");
    }
}

// Where the judgement stands in the file.
enum { kBeforeAnySection = -2, kNotJudged = -1 };

// A section header at `at`; answers the section whose keys are judged from here on.
int JudgeHeader(Judgement* j, const std::vector<ProfileLine>& lines, size_t at, bool inventory,
                const FirstKeys& firstKeys, std::vector<bool>* seen) {
    const std::string& name = lines[at].name;
    const int s = SectionIndex(name);
    if (s >= 0) {
        const bool repeat = (*seen)[s];
        (*seen)[s] = true;
        if (!Judged(s, inventory)) return kNotJudged;
        if (!repeat) return s;
        if (RepeatDiffers(lines, at + 1, firstKeys[s])) {
            Warn(j, "[" + Shown(name) + "] is given twice; the first is used.");
        }
        return kNotJudged;
    }
    const int near = NearestSection(name, inventory);
    if (near < 0) return kNotJudged;  // notes of the file's own: left alone
    const std::string question = std::string("; did you mean [") + kSections[near].name + "]?";
    if (kSections[near].added) {
        Stop(j, "The settings file names [" + Shown(name) + "], which is not a section" + question);
    } else {
        Warn(j, "[" + Shown(name) + "] is not a section and is ignored" + question);
    }
    return kNotJudged;
}

}  // namespace

int NameDistance(const char* typed, const char* known) {
    const size_t n = strlen(typed);
    const size_t m = strlen(known);
    if (n > m + 2 || m > n + 2) return 3;  // further than any near miss
    // Optimal string alignment over the rows i - 2, i - 1 and i.
    std::vector<int> before(m + 1), previous(m + 1), row(m + 1);
    for (size_t k = 0; k <= m; ++k) previous[k] = static_cast<int>(k);
    for (size_t i = 1; i <= n; ++i) {
        row[0] = static_cast<int>(i);
        for (size_t k = 1; k <= m; ++k) {
            const int change = Lower(typed[i - 1]) == Lower(known[k - 1]) ? 0 : 1;
            int best = previous[k - 1] + change;
            if (previous[k] + 1 < best) best = previous[k] + 1;
            if (row[k - 1] + 1 < best) best = row[k - 1] + 1;
            if (i > 1 && k > 1 && Lower(typed[i - 1]) == Lower(known[k - 2]) &&
                Lower(typed[i - 2]) == Lower(known[k - 1]) && before[k - 2] + 1 < best) {
                best = before[k - 2] + 1;
            }
            row[k] = best;
        }
        before.swap(previous);
        previous.swap(row);
    }
    return previous[m];
}

void AddSettingsWarning(SettingsWarnings* warnings, const char* text) {
    if (warnings->count >= kMaxSettingsWarnings) {
        ++warnings->more;
        return;
    }
    char* line = warnings->lines[warnings->count++];
    const int lead = snprintf(line, kSettingsLineSize, "Warning: ");
    size_t used = static_cast<size_t>(lead);
    size_t length = strlen(text);
    if (length > kSettingsLineSize - 1 - used) {
        length = kSettingsLineSize - 1 - used;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        line[used++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    line[used] = '\0';
}

int JudgeSettingsNames(const std::vector<ProfileLine>& lines, int inventory,
                       SettingsWarnings* warnings, char* stop, size_t stopSize) {
    memset(warnings, 0, sizeof *warnings);
    if (stopSize > 0) stop[0] = '\0';
    Judgement j{warnings, stop, stopSize, false};
    const FirstKeys firstKeys = CollectFirstKeys(lines);
    std::vector<bool> seen(kSectionCount, false);
    int current = kBeforeAnySection;
    std::string section;
    for (size_t at = 0; at < lines.size() && !j.stopped; ++at) {
        const ProfileLine& line = lines[at];
        if (line.header) {
            current = JudgeHeader(&j, lines, at, inventory != 0, firstKeys, &seen);
            section = line.name;
        } else if (IsComment(line.name)) {
            continue;
        } else if (current == kBeforeAnySection) {
            const std::string owners = OwnersOf(line.name, -1);
            if (!owners.empty()) {
                Stop(&j, "The settings file names " + Shown(line.name) +
                             " before any section; did you mean it in " + owners + "?");
            }
        } else if (current >= 0) {
            JudgeKey(&j, lines, at, current, section, firstKeys);
        }
    }
    return j.stopped ? 0 : 1;
}
