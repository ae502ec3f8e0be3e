#include "settings/settings_names.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "text/name_match.h"
#include "text/text_join.h"

namespace {

// [VERSIONS] fills all six places and so has no null after its last key; loops over `keys` must
// test this bound as well as the null.
enum { kMaxKeys = 6 };

// One section the tool knows, with its keys. The sections this project added stop the tool on
// any name they do not know; the older ones may hold notes that stored settings files carry.
struct KnownSection {
    const char* name;
    bool added;
    // When false, an inventory judges neither the section's keys nor its repeats, and does not
    // offer its name for a near miss.
    bool readByInventory;
    const char* keys[kMaxKeys];
    const char* silent;  // a key that is known to be there and not read
};

// A row's position is the section index used throughout, including in the `seen`, `present` and
// first-key vectors, and it sets the order in which messages list sections.
const KnownSection kSections[] = {
    {"USB", false, false, {"FILEPATH", "SHA256"}, "RESET"},
    {"MAIN", false, false, {"FILEPATH", "RESET", "SHA256"}, nullptr},
    {"DSP", false, false, {"FILEPATH", "RESET", "SHA256"}, nullptr},
    {"TABLE", false, false, {"FILEPATH", "RESET", "SHA256"}, nullptr},
    {"TIME", false, false, {"USB_WAIT_TIME", "DISP_WAIT_TIME", "WAIT_LIMIT"}, nullptr},
    {"REPORT", true, true, {"FILEPATH", "HISTORY", "SUMMARY", "EXIT_STATUS"}, nullptr},
    {"PRINTERS", true, true, {"SERIALS", "PARALLEL"}, nullptr},
    {"VERSIONS",
     true,
     true,
     {"USB", "MAIN", "DSP", "TABLE", "SKIP_CURRENT", "ALLOW_OLDER"},
     nullptr},
};
const int kSectionCount = static_cast<int>(sizeof kSections / sizeof kSections[0]);

int KeyIndex(const KnownSection& section, const std::string& name) {
    for (int k = 0; k < kMaxKeys && section.keys[k] != nullptr; ++k) {
        if (ProfileNamesMatch(name, section.keys[k])) return k;
    }
    return -1;
}

int NearestKey(const KnownSection& section, const std::string& name) {
    std::vector<const char*> keys;
    for (int k = 0; k < kMaxKeys && section.keys[k] != nullptr; ++k) {
        keys.push_back(section.keys[k]);
    }
    return NearestName(name, keys);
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
    std::vector<const char*> names;
    for (int s = 0; s < kSectionCount; ++s) {
        // A section that is not judged leaves a null in its place instead of being skipped, so the
        // answer can be used directly as an index into kSections.
        names.push_back(Judged(s, inventory) ? kSections[s].name : nullptr);
    }
    return NearestName(name, names);
}

// The sections other than `except` that have the key `name`, as "[USB]", "[MAIN] or [DSP]", ...
std::string OwnersOf(const std::string& name, int except) {
    std::vector<std::string> owners;
    for (int s = 0; s < kSectionCount; ++s) {
        // Only `keys` is searched, not `silent`: RESET is owned by [MAIN], [DSP] and [TABLE], but
        // not by [USB]. An `except` of -1 leaves no section out.
        if (s != except && KeyIndex(kSections[s], name) >= 0) {
            owners.push_back(std::string("[") + kSections[s].name + "]");
        }
    }
    return JoinWords(owners, "or");
}

// A bare name and a name followed by "=" with nothing after it count as different, even though
// both values may be empty.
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
            // A repeated or unknown header sets this to -1, so the keys below it are not credited
            // to the section before it.
            current = section >= 0 && !seen[section] ? section : -1;
            if (section >= 0) seen[section] = true;
        } else if (current >= 0 && !IsNoteName(line.name)) {
            // These pointers lead into `lines`, which must not be changed or copied elsewhere
            // while the result is in use.
            keys[current].push_back(&line);
        }
    }
    return keys;
}

// Which known sections the file holds, anywhere in it.
std::vector<bool> SectionsPresent(const std::vector<ProfileLine>& lines) {
    std::vector<bool> present(kSectionCount, false);
    for (const ProfileLine& line : lines) {
        const int section = line.header ? SectionIndex(line.name) : -1;
        if (section >= 0) present[section] = true;
    }
    return present;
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
        if (IsNoteName(lines[i].name)) continue;
        const ProfileLine* earlier = FirstOf(first, lines[i].name);
        // Only a new key or a changed value counts. If the first section has FILEPATH and RESET, a
        // repeat with just the same FILEPATH is no difference, while one that adds SHA256 is.
        if (earlier == nullptr || !SameLine(*earlier, lines[i])) return true;
    }
    return false;
}

// The pointers belong to the caller of JudgeSettingsNames; only `stopped` is the walk's own state.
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

// Ends without punctuation, because callers add either a full stop or a "did you mean" question.
std::string NotASetting(const std::string& key, const std::string& section) {
    return "The settings file names " + ShownName(key) + " in [" + ShownName(section) +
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
        // Compares addresses, not contents, which works because `firstKeys` points into this same
        // `lines`. Only the first line of a name searches for repeats, and it stops at the first
        // that differs, so a key given three times gets one warning at most.
        if (first == &line) {
            for (size_t i = at + 1; i < lines.size() && !lines[i].header; ++i) {
                if (!ProfileNamesMatch(lines[i].name, line.name.c_str()) ||
                    SameLine(lines[i], line)) {
                    continue;
                }
                Warn(j, ShownName(line.name) + " in [" + ShownName(section) +
                            "] is given twice; the first is used.");
                break;
            }
        }
        return;
    }
    // Has to come before the search for owners: RESET in [USB] would otherwise be found in [MAIN]
    // and stop the tool.
    if (known.silent != nullptr && ProfileNamesMatch(line.name, known.silent)) return;
    const std::string owners = OwnersOf(line.name, s);
    if (!owners.empty()) {
        Stop(j, NotASetting(line.name, section) + "; did you mean it in " + owners + "?");
        return;
    }
    const int near = NearestKey(known, line.name);
    if (near >= 0) {
        // In an older section the real key decides. FILEPTH in [MAIN] stops the tool when FILEPATH
        // is absent, since the path would be lost, but only warns when FILEPATH is there too.
        const bool present = FirstOf(firstKeys[s], known.keys[near]) != nullptr;
        const std::string question = std::string("; did you mean ") + known.keys[near] + "?";
        if (known.added || !present) {
            Stop(j, NotASetting(line.name, section) + question);
        } else {
            Warn(j, ShownName(line.name) + " in [" + ShownName(section) +
                        "] is not a setting and is ignored" + question);
        }
        return;
    }
    if (known.added) {
        Stop(j, NotASetting(line.name, section) + ".");
    } else {
        Warn(j, ShownName(line.name) + " in [" + ShownName(section) +
                    "] is not a setting and is ignored.");
    }
}

// Where the judgement stands in the file.
enum { kBeforeAnySection = -2, kNotJudged = -1 };

// The first key of the section whose lines begin at `at` that the known section `s` reads and
// whose first occurrence lacks: a key that would be lost. Null when there is none.
const ProfileLine* KeyItsSectionLacks(const std::vector<ProfileLine>& lines, size_t at, int s,
                                      const FirstKeys& firstKeys) {
    for (size_t i = at; i < lines.size() && !lines[i].header; ++i) {
        if (IsNoteName(lines[i].name) || KeyIndex(kSections[s], lines[i].name) < 0) continue;
        if (FirstOf(firstKeys[s], lines[i].name) == nullptr) return &lines[i];
    }
    return nullptr;
}

// A section header at `at`; answers the section whose keys are judged from here on.
int JudgeHeader(Judgement* j, const std::vector<ProfileLine>& lines, size_t at, bool inventory,
                const FirstKeys& firstKeys, const std::vector<bool>& present,
                std::vector<bool>* seen) {
    const std::string& name = lines[at].name;
    const int s = SectionIndex(name);
    if (s >= 0) {
        const bool repeat = (*seen)[s];
        (*seen)[s] = true;
        if (!Judged(s, inventory)) return kNotJudged;
        if (!repeat) return s;
        if (RepeatDiffers(lines, at + 1, firstKeys[s])) {
            Warn(j, "[" + ShownName(name) + "] is given twice; the first is used.");
        }
        return kNotJudged;
    }
    const int near = NearestSection(name, inventory);
    if (near < 0) return kNotJudged;  // notes of the file's own: left alone
    const std::string question = std::string("; did you mean [") + kSections[near].name + "]?";
    if (kSections[near].added) {
        Stop(j, "The settings file names [" + ShownName(name) + "], which is not a section" +
                    question);
    } else if (!present[near]) {
        // Without its real section the file's keys for it would be lost, and the run would go on
        // as if they had never been written.
        Stop(j, "The settings file names [" + ShownName(name) + "]" + question);
    } else if (const ProfileLine* lost = KeyItsSectionLacks(lines, at + 1, near, firstKeys)) {
        // Beside its real section, a key that section lacks would be lost all the same.
        Stop(j, "The settings file names " + ShownName(lost->name) + " in [" + ShownName(name) +
                    "], which is not a section" + question);
    } else {
        Warn(j, "[" + ShownName(name) + "] is not a section and is ignored" + question);
    }
    return kNotJudged;
}

}  // namespace

int HoldsKnownSection(const std::vector<ProfileLine>& lines) {
    for (const ProfileLine& line : lines) {
        if (line.header && SectionIndex(line.name) >= 0) return 1;
    }
    return 0;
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
    // "Warning: " takes 9 bytes and the terminator 1, which leaves 1014 of the 1024 for the text.
    if (length > kSettingsLineSize - 1 - used) {
        // The first byte left out must not be a UTF-8 continuation byte, or a character would be
        // split. If byte 1014 is the second half of a two-byte character, the length drops to 1013
        // and the whole character goes.
        length = kSettingsLineSize - 1 - used;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Line ends and tabs become '?' too, which keeps a warning on one line; bytes from 0x80 up
        // pass unchanged, so UTF-8 text survives.
        line[used++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    line[used] = '\0';
}

int JudgeSettingsNames(const std::vector<ProfileLine>& lines, int inventory,
                       SettingsWarnings* warnings, char* stop, size_t stopSize) {
    memset(warnings, 0, sizeof *warnings);
    if (stopSize > 0) stop[0] = '\0';
    Judgement j{warnings, stop, stopSize, false};
    // Both collections must be complete before the walk, because the verdict on a name can depend
    // on a key or section further down the file.
    const FirstKeys firstKeys = CollectFirstKeys(lines);
    const std::vector<bool> present = SectionsPresent(lines);
    std::vector<bool> seen(kSectionCount, false);
    int current = kBeforeAnySection;
    std::string section;
    for (size_t at = 0; at < lines.size() && !j.stopped; ++at) {
        const ProfileLine& line = lines[at];
        if (line.header) {
            current = JudgeHeader(&j, lines, at, inventory != 0, firstKeys, present, &seen);
            // Kept as the file spells it, so that messages show the name the user will find there.
            section = line.name;
        } else if (IsNoteName(line.name)) {
            continue;
        } else if (current == kBeforeAnySection) {
            // A key above the first header belongs to no section, so a known name there would have
            // no effect; an unknown one is passed over.
            const std::string owners = OwnersOf(line.name, -1);
            if (!owners.empty()) {
                Stop(&j, "The settings file names " + ShownName(line.name) +
                             " before any section; did you mean it in " + owners + "?");
            }
        } else if (current >= 0) {
            JudgeKey(&j, lines, at, current, section, firstKeys);
        }
    }
    return j.stopped ? 0 : 1;
}
