/*
 * Looks a library code up in the platform's message table and prints its text as one error line.
 */
#include "error_text.h"

#include <stdio.h>
#include <string.h>

#include "platform.h"

void LookupErrorText(uint16_t code, char* buffer) {
    if (PlatformLoadMessage(10000u + code, buffer, kPathBufferSize) == 0) {
        strcpy(buffer, "Unknown error");
    }
}

void ReportLibraryError(uint16_t code) {
    // LookupErrorText assumes a buffer of this size.
    char text[kPathBufferSize];
    LookupErrorText(code, text);
    printf("Error: %s(%u)\n", text, static_cast<unsigned>(code));
}
