/*
 * Puts each separator before the word it introduces, so an empty list gives empty text.
 */
#include "text/text_join.h"

std::string JoinWords(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? std::string(" ") + last + " " : ", ";
        text += words[i];
    }
    return text;
}
