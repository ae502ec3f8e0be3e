// The printers a run is limited to: the settings' [PRINTERS] SERIALS, a comma-separated list of
// serials as the console shows them ("QX4A0117") or as 16 hex digits ("hex:5158344130313137").
#ifndef QX40_SETTINGS_PRINTER_CHOICE_H
#define QX40_SETTINGS_PRINTER_CHOICE_H

#include <stddef.h>
#include <stdint.h>

#include "printerlib/printer_library.h"

enum {
    kMaxChosenPrinters = kMaxPrinters,
    kChosenTextSize = 24,  // "hex:" and 16 digits, terminated
};

typedef struct PrinterChoice {
    int count;                                           // 0: every printer
    uint8_t serials[kMaxChosenPrinters][kSerialLength];  // zero-padded to 8 bytes
    char given[kMaxChosenPrinters][kChosenTextSize];     // each as the settings give it
    int asText[kMaxChosenPrinters];  // given as text: matched without regard to ASCII case
} PrinterChoice;

enum PrinterChoiceResult { kChoiceRead, kChoiceNotASerial, kChoiceTooMany };

// Reads the list `text` into `choice`; "None" and an empty or blank text choose every printer.
// Spaces and tabs around an item do not count. A serial given as text matches a printer's
// serial without regard to ASCII letter case, as people type it; one given as "hex:" matches
// byte for byte. An item that chooses no printer more than an earlier one counts once
// ("QX4A0245, qx4a0245" is one printer). On kChoiceNotASerial the offending item, trimmed, is
// in `item` (of `itemSize` bytes).
PrinterChoiceResult ParsePrinterChoice(const char* text, PrinterChoice* choice, char* item,
                                       size_t itemSize);

// 1 when the choice lets the run touch the printer `serial`.
int PrinterChosen(const PrinterChoice* choice, const PrinterSerial* serial);

// The index of the first item in `choice` that matches the printer `serial`, or -1.
int ChosenIndex(const PrinterChoice* choice, const PrinterSerial* serial);

// 1 when item `index` of `choice` matches the printer `serial`.
int ChoiceItemMatches(const PrinterChoice* choice, int index, const PrinterSerial* serial);

#endif
