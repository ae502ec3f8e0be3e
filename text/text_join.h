// Words joined as a sentence joins them: "A", "A or B", "A, B or C".
#ifndef QX40_TEXT_TEXT_JOIN_H
#define QX40_TEXT_TEXT_JOIN_H

#include <string>
#include <vector>

// The words, with `last` ("or", "and") between the last two and commas between the others.
std::string JoinWords(const std::vector<std::string>& words, const char* last);

#endif
