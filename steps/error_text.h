// Texts of the printer library's codes, the one line that reports a library failure, the
// tool's own error lines, and the first failure of a step, which the run report keeps. Every
// line goes to standard output through PlatformPrint.
#ifndef QX40_STEPS_ERROR_TEXT_H
#define QX40_STEPS_ERROR_TEXT_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"

// Copies the message-table text of id 10000 + code into `buffer`, cut to 259 characters and
// terminated, or "Unknown error" when that id has no text.
void LookupErrorText(LibraryCode code, char (&buffer)[kPathBufferSize]);

// Prints "Error: <text>(<code>)\n" with the code's text and the code as an unsigned number.
void ReportLibraryError(LibraryCode code);

// Prints the tool's own error line, "Error: " and the formatted text and "\n".
void PrintOwnFailure(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same for a failure of the tool's own that has a library code to go with it (a status the
// printer last answered): the report keeps the code beside the line's text.
void PrintOwnFailureWithCode(LibraryCode code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The two lines after a digest mismatch's error line: what the settings give and what the image
// hashes to, each as 64 lower-case hex digits.
void PrintDigestMismatch(const uint8_t* expected, const uint8_t* actual);

// Takes note of a library code that ends a step without an error line (a Failed status), or of
// a failure whose line is not an error line.
void NoteLibraryFailure(LibraryCode code);
void NoteOwnFailure(const char* text);

// The first failure reported or noted since ForgetReportedFailure, for the run report.
typedef struct ReportedFailure {
    int present;
    int hasCode;
    LibraryCode code;
    char text[kPathBufferSize];  // the code's text, or the own error line without "Error: "
} ReportedFailure;

const ReportedFailure* FirstReportedFailure(void);
void ForgetReportedFailure(void);

#endif
