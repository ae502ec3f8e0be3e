/*
 * Finds the known name that a mistyped one was probably meant to be, and prepares names for
 * display. NearestName measures the typed name against each candidate with NameDistance and keeps
 * the closest within a limit that depends on the candidate's length. Letter case is ignored for
 * ASCII only.
 */
#include "text/name_match.h"

#include <string.h>

namespace {

enum { kShownNameLength = 40 };

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The most changes that still make a near miss of `known`.
int NearMissLimit(const char* known) {
    return strlen(known) < 6 ? 1 : 2;
}

}  // namespace

int NameDistance(const char* typed, const char* known) {
    const size_t n = strlen(typed);
    const size_t m = strlen(known);
    // The length difference alone already costs that many changes, so the table need not be
    // filled.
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
            // Two swapped neighbours cost one change instead of two: for "hots" and "host" the
            // last cell takes the row two back, before[2] + 1 = 1.
            if (i > 1 && k > 1 && Lower(typed[i - 1]) == Lower(known[k - 2]) &&
                Lower(typed[i - 2]) == Lower(known[k - 1]) && before[k - 2] + 1 < best) {
                best = before[k - 2] + 1;
            }
            row[k] = best;
        }
        // The two swaps move each row back by one without copying; the oldest becomes `row`, and
        // the next pass overwrites all of it.
        before.swap(previous);
        previous.swap(row);
    }
    return previous[m];
}

int NearestName(const std::string& typed, const std::vector<const char*>& names) {
    int best = -1;
    int bestDistance = 99;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == nullptr) continue;
        const int distance = NameDistance(typed.c_str(), names[i]);
        // Distance 0 is the name itself, perhaps in other letter case, and is no near miss. The >=
        // keeps the earlier name on a tie.
        if (distance <= 0 || distance > NearMissLimit(names[i]) || distance >= bestDistance) {
            continue;
        }
        best = static_cast<int>(i);
        bestDistance = distance;
    }
    return best;
}

bool IsNoteName(const std::string& name) {
    return !name.empty() && (name[0] == ';' || name[0] == '#');
}

std::string ShownName(const std::string& name) {
    std::string text;
    size_t length = name.size();
    bool cut = false;
    if (length > kShownNameLength) {
        // name[length] is the first byte left out. While it continues a character, the cut moves
        // back: a two-byte character at bytes 39 and 40 is dropped whole, leaving 39 bytes.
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
