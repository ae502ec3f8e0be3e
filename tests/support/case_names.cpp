/*
 * Reduces a case's description to a test name in one pass over its bytes.
 */
#include "support/case_names.h"

#include <ctype.h>

std::string CaseTestName(const std::string& what) {
    std::string name;
    bool wordStart = true;
    for (const char c : what) {
        // Passing a negative char to isalnum or toupper would be undefined.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!isalnum(byte)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}
