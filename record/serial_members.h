// A printer's bytes in the JSON that the report and the history both write.
#ifndef QX40_RECORD_SERIAL_MEMBERS_H
#define QX40_RECORD_SERIAL_MEMBERS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "printerlib/printer_library.h"

// The printer's bytes as printf's "%.Ns" shows them, quoted: at most `length`, ending at a zero
// byte.
std::string QuotedUpToZero(const uint8_t* bytes, size_t length);

// `"serial": "QX4A0245", "serial_hex": "5158344130323435"`: a printer's serial as the report and
// the history write it, its bytes up to a zero byte and all eight in hex.
std::string SerialMembers(const PrinterSerial& serial);

#endif
