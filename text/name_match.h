// How a name that a file holds is judged against the names that belong where it stands: the
// settings' judge and the simulator's judge of its own files follow the same rules, so that a
// mistyped name reads the same wherever it is found.
#ifndef QX40_TEXT_NAME_MATCH_H
#define QX40_TEXT_NAME_MATCH_H

#include <string>
#include <vector>

// The number of changes that make `typed` into `known`, without regard to ASCII letter case:
// characters added, dropped or changed, and two neighbours swapped. Names more than two
// characters apart in length answer 3, further than any near miss.
int NameDistance(const char* typed, const char* known);

// The index in `names` of the nearest name of which `typed` is a near miss, the first of them on
// a tie; -1 when none is near. A near miss is not the name itself, and is one change from a name
// of under six characters, two from a longer one. Null entries stand for names not in question
// here.
int NearestName(const std::string& typed, const std::vector<const char*>& names);

// Whether a line's name is a note (';' or '#' first), which no judge looks at.
bool IsNoteName(const std::string& name);

// A name as a console line shows it: control characters as '?', and cut to 40 bytes, never
// inside a UTF-8 character, with "..." after it when it is longer.
std::string ShownName(const std::string& name);

#endif
