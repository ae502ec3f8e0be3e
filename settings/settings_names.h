// The names a settings file may hold, and the judgement of the names it does hold: a mistyped
// name must never leave the run looking as the settings meant it. What a name that the tool does
// not know can cost decides what is said of it: where the tool would silently lose what was
// meant, it stops before any library call; where it only ignores something, it warns.
#ifndef QX40_SETTINGS_SETTINGS_NAMES_H
#define QX40_SETTINGS_SETTINGS_NAMES_H

#include <stddef.h>

#include <vector>

#include "platform/profile_reader.h"

// A line holds a name cut short or a whole argument of a path's length and the words around it.
enum { kMaxSettingsWarnings = 16, kSettingsLineSize = 1024 };

// The warnings about a settings file, each a whole console line without its line end.
typedef struct SettingsWarnings {
    int count;
    int more;  // further warnings that did not fit
    char lines[kMaxSettingsWarnings][kSettingsLineSize];
} SettingsWarnings;

// Adds the warning line "Warning: TEXT", control characters shown as '?' and a text too long for
// the line cut between characters; one past the last that fits is counted in `more`.
void AddSettingsWarning(SettingsWarnings* warnings, const char* text);

// Judges the names of `lines` (a settings file as the reader sees it). In an inventory only the
// sections it reads are judged. Answers 1 when the tool may go on, with the warnings in
// `warnings`; 0 when a name stops it, with the error line's text (without "Error: ") in `stop`.
//
// Stops: an unknown key in [PRINTERS], [VERSIONS] or [REPORT]; a section whose name is a near
// miss of one of those, or of any known section the file does not hold, or of one it holds when
// the near miss has a key that the real section reads and lacks; in any known section a
// near miss of one of its keys when that key is absent; a key of another section (RESET in [USB]
// excepted: it is not read there); any known key before the first section. Warnings, in [USB],
// [MAIN], [DSP], [TABLE] and [TIME]: an unknown key; a section whose name is a near miss of one
// of them that the file also holds. Warnings in every known section: a key, or a section, given
// twice with different values. Comment lines (';', '#') and sections near no known name are left
// alone. A near miss is one change (a character added, dropped or changed, or two neighbours
// swapped) from a name of under six characters, two from a longer one.
int JudgeSettingsNames(const std::vector<ProfileLine>& lines, int inventory,
                       SettingsWarnings* warnings, char* stop, size_t stopSize);

// 1 when `lines` hold a section that the tool reads (one of the image sections, [TIME],
// [PRINTERS], [VERSIONS], [REPORT]); a file without one is no settings file: an image, an empty
// file, another program's text.
int HoldsKnownSection(const std::vector<ProfileLine>& lines);

#endif
