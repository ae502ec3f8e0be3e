/*
 * Writes a serial as JSON members twice over, as text cut at its first zero byte and as hex of the
 * full length, so bytes that the text drops still show.
 */
#include "record/serial_members.h"

#include <stdio.h>
#include <string.h>

#include "text/json_line.h"

std::string QuotedUpToZero(const uint8_t* bytes, size_t length) {
    const char* text = reinterpret_cast<const char*>(bytes);
    const void* zero = memchr(text, '\0', length);
    return JsonQuotedBytes(text, zero != nullptr
                                     ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                     : length);
}

std::string SerialMembers(const PrinterSerial& serial) {
    char hex[2 * kSerialLength + 1];
    // Size 3 takes two digits and a terminator; each pass overwrites the terminator before it, and
    // the last one fills the extra byte of `hex`.
    for (int i = 0; i < kSerialLength; ++i) snprintf(hex + 2 * i, 3, "%02x", serial.bytes[i]);
    return "\"serial\": " + QuotedUpToZero(serial.bytes, kSerialLength) +
           ", \"serial_hex\": " + JsonQuoted(hex);
}
