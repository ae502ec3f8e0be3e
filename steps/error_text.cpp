/*
 * Turns library codes into text, prints error lines and keeps a single record of the first failure
 * for the run report. The printing functions and the silent Note functions all end in Remember,
 * which fills that shared record once and ignores later failures until ForgetReportedFailure
 * clears it. A caller that wants one step's own failure therefore has to clear the record before
 * the step and read it before the next clearing.
 */
#include "steps/error_text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "text/sha256.h"

void LookupErrorText(LibraryCode code, char (&buffer)[kPathBufferSize]) {
    if (PlatformLoadMessage(10000u + code, buffer, sizeof buffer) == 0) {
        PlatformJoinText(buffer, "Unknown error", "", "");
    }
}

namespace {

ReportedFailure gFirstFailure;

void Remember(int hasCode, LibraryCode code, const char* text) {
    // The first failure wins: if an unreadable file is reported and a digest mismatch follows, the
    // record still holds the file's text.
    if (gFirstFailure.present) return;
    gFirstFailure.present = 1;
    gFirstFailure.hasCode = hasCode;
    gFirstFailure.code = code;
    // Cut to what the report keeps; the console line was printed whole.
    const size_t length = strnlen(text, sizeof gFirstFailure.text - 1);
    memcpy(gFirstFailure.text, text, length);
    gFirstFailure.text[length] = '\0';
}

void FormatOwnFailure(int hasCode, LibraryCode code, const char* format, va_list arguments) {
    char text[kPathBufferSize * 2];
    // The arguments are expanded only once, because a va_list cannot be walked again without a
    // copy; the console and the record share this text. vsnprintf cuts a longer text and still
    // terminates it.
    vsnprintf(text, sizeof text, format, arguments);
    PlatformPrint("Error: %s\n", text);
    Remember(hasCode, code, text);
}

}  // namespace

void ReportLibraryError(LibraryCode code) {
    char text[kPathBufferSize];
    LookupErrorText(code, text);
    PlatformPrint("Error: %s(%u)\n", text, static_cast<unsigned>(code));
    Remember(1, code, text);
}

void PrintOwnFailure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatOwnFailure(0, 0, format, arguments);
    va_end(arguments);
}

void PrintOwnFailureWithCode(LibraryCode code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatOwnFailure(1, code, format, arguments);
    va_end(arguments);
}

void PrintDigestMismatch(const uint8_t* expected, const uint8_t* actual) {
    char hex[kSha256HexLength + 1];
    Sha256ToHex(expected, hex);
    // The first digest has to be printed before the next conversion, which overwrites the same
    // buffer.
    PlatformPrint("  expected %s\n", hex);
    Sha256ToHex(actual, hex);
    PlatformPrint("  actual   %s\n", hex);
}

void NoteLibraryFailure(LibraryCode code) {
    char text[kPathBufferSize];
    LookupErrorText(code, text);
    Remember(1, code, text);
}

void NoteOwnFailure(const char* text) {
    Remember(0, 0, text);
}

const ReportedFailure* FirstReportedFailure(void) {
    // Callers get the live record, not a copy, so a later clearing changes what they see; the
    // other fields mean something only while `present` is nonzero.
    return &gFirstFailure;
}

void ForgetReportedFailure(void) {
    memset(&gFirstFailure, 0, sizeof gFirstFailure);
}
