// Texts of the printer library's codes and the one line that reports a library failure.
// All of the tool's output goes to standard output through printf; start-up makes it
// unbuffered, so every text shows at once, "\r" texts included.
#ifndef QX40_APP_ERROR_TEXT_H
#define QX40_APP_ERROR_TEXT_H

#include <stdint.h>

// Copies the message-table text of id 10000 + code into `buffer` (260 characters), cut to 259
// and terminated, or "Unknown error" when that id has no text.
void LookupErrorText(uint16_t code, char* buffer);

// Prints "Error: <text>(<code>)\n" with the code's text and the code as an unsigned number.
void ReportLibraryError(uint16_t code);

#endif
