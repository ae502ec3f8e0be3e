// Texts of the printer library's codes and the one line that reports a library failure.
// All of the tool's output goes to standard output through printf; start-up makes it
// unbuffered, so every text shows at once, "\r" texts included.
#ifndef QX40_STEPS_ERROR_TEXT_H
#define QX40_STEPS_ERROR_TEXT_H

#include <stdint.h>

#include "platform/platform.h"

// Copies the message-table text of id 10000 + code into `buffer`, cut to 259 characters and
// terminated, or "Unknown error" when that id has no text.
void LookupErrorText(uint16_t code, char (&buffer)[kPathBufferSize]);

// Prints "Error: <text>(<code>)\n" with the code's text and the code as an unsigned number.
void ReportLibraryError(uint16_t code);

// Prints the tool's own error line, "Error: " and the formatted text and "\n".
void ReportOwnFailure(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same for a failure of the tool's own that has a library code to go with it (a status the
// printer last answered): the report keeps the code beside the line's text.
void ReportOwnFailureWithCode(uint16_t code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The two lines after a digest mismatch's error line: what the settings give and what the image
// hashes to, each as 64 lower-case hex digits.
void PrintDigestMismatch(const uint8_t* expected, const uint8_t* actual);

// Takes note of a library code that ends a step without an error line (a Failed status), or of
// a failure whose line is not an error line.
void NoteLibraryFailure(uint16_t code);
void NoteOwnFailure(const char* text);

// The first failure reported or noted since ForgetReportedFailure, for the run report.
typedef struct ReportedFailure {
    int present;
    int hasCode;
    uint16_t code;
    char text[kPathBufferSize];  // the code's text, or the own error line without "Error: "
} ReportedFailure;

const ReportedFailure* FirstReportedFailure(void);
void ForgetReportedFailure(void);

#endif
