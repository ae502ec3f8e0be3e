/*
 * Turns a comma-separated list of serials into fixed-length entries and tells whether a given
 * printer is among them. ParsePrinterChoice cuts out and trims one item at a time, ParseSerial
 * turns it into bytes, Place decides whether it adds anything, and Keep writes it to the same
 * index of three parallel arrays. The matching functions read what the parser left, so a choice
 * has to be parsed before they are called. An empty choice means no limit to PrinterChosen, but
 * ChosenIndex still answers -1 for it.
 */
#include "settings/printer_choice.h"

#include <stdio.h>
#include <string.h>

#include "text/hex_digit.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool IsHexPrefix(const char* item, size_t length) {
    return length >= 4 && (item[0] == 'h' || item[0] == 'H') &&
           (item[1] == 'e' || item[1] == 'E') && (item[2] == 'x' || item[2] == 'X') &&
           item[3] == ':';
}

// One item, `length` bytes at `item`, into 8 serial bytes.
bool ParseSerial(const char* item, size_t length, uint8_t* serial) {
    // Clearing first pads a short text: "AB" becomes 41 42 and six zero bytes, so comparisons can
    // cover the full length without storing one.
    memset(serial, 0, kSerialLength);
    if (IsHexPrefix(item, length)) {
        // Once the prefix is there the item must be exactly 20 characters; a wrong digit count is
        // refused, not retried as text.
        if (length != 4 + 2 * kSerialLength) return false;
        for (int i = 0; i < kSerialLength; ++i) {
            const int high = HexDigitValue(item[4 + 2 * i]);
            const int low = HexDigitValue(item[5 + 2 * i]);
            if (high < 0 || low < 0) return false;
            serial[i] = static_cast<uint8_t>(high * 16 + low);
        }
        return true;
    }
    // An empty item, as in "A,,B" or after a trailing comma, has length 0 and is refused here.
    if (length < 1 || length > static_cast<size_t>(kSerialLength)) return false;
    memcpy(serial, item, length);
    return true;
}

uint8_t FoldCase(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool SameFolded(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < kSerialLength; ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// Where item `serial` (text or not) goes: the index of an earlier item it adds nothing to, or
// of an earlier hex item that it covers (a text item matches every letter case of it), or -1.
int Place(const PrinterChoice* choice, const uint8_t* serial, bool asText, bool* covers) {
    *covers = false;
    for (int i = 0; i < choice->count; ++i) {
        const uint8_t* earlier = choice->serials[i];
        // Only two hex items are compared byte for byte; with a text item on either side, letter
        // case is ignored.
        const bool same = choice->asText[i] || asText ? SameFolded(earlier, serial)
                                                      : memcmp(earlier, serial, kSerialLength) == 0;
        if (!same) continue;
        *covers = asText && !choice->asText[i];
        return i;
    }
    return -1;
}

void Keep(PrinterChoice* choice, int at, const uint8_t* serial, bool asText, const char* text,
          size_t length) {
    memcpy(choice->serials[at], serial, kSerialLength);
    // The precision is needed because `text` runs on into the rest of the list.
    snprintf(choice->given[at], kChosenTextSize, "%.*s", static_cast<int>(length), text);
    choice->asText[at] = asText ? 1 : 0;
}

}  // namespace

PrinterChoiceResult ParsePrinterChoice(const char* text, PrinterChoice* choice, char* item,
                                       size_t itemSize) {
    memset(choice, 0, sizeof *choice);
    const char* p = text;
    while (Blank(*p)) ++p;
    if (*p == '\0' || strcmp(text, "None") == 0) return kChoiceRead;
    // `start` is left on the comma, and the loop's own step moves past it; the loop ends only
    // through the returns inside.
    for (const char* start = text;; ++start) {
        const char* end = strchr(start, ',');
        if (end == nullptr) end = start + strlen(start);
        const char* first = start;
        const char* last = end;
        while (first < last && Blank(*first)) ++first;
        while (last > first && Blank(last[-1])) --last;
        const size_t length = static_cast<size_t>(last - first);
        uint8_t serial[kSerialLength];
        if (!ParseSerial(first, length, serial)) {
            snprintf(item, itemSize, "%.*s", static_cast<int>(length), first);
            return kChoiceNotASerial;
        }
        const bool asText = !IsHexPrefix(first, length);
        bool covers = false;
        const int earlier = Place(choice, serial, asText, &covers);
        if (earlier < 0) {
            // The limit is tested only for an item that needs a new entry, so repeats are still
            // accepted when the list is full.
            if (choice->count == kMaxChosenPrinters) return kChoiceTooMany;
            Keep(choice, choice->count++, serial, asText, first, length);
        } else if (covers) {
            // The wider text item takes over the hex item's index, so `count` stays as it is.
            Keep(choice, earlier, serial, asText, first, length);
        }
        if (*end == '\0') return kChoiceRead;
        start = end;
    }
}

int ChoiceItemMatches(const PrinterChoice* choice, int index, const PrinterSerial* serial) {
    const uint8_t* item = choice->serials[index];
    if (choice->asText[index]) return SameFolded(item, serial->bytes) ? 1 : 0;
    return memcmp(item, serial->bytes, kSerialLength) == 0 ? 1 : 0;
}

int ChosenIndex(const PrinterChoice* choice, const PrinterSerial* serial) {
    for (int i = 0; i < choice->count; ++i) {
        if (ChoiceItemMatches(choice, i, serial)) return i;
    }
    return -1;
}

int PrinterChosen(const PrinterChoice* choice, const PrinterSerial* serial) {
    return choice->count == 0 || ChosenIndex(choice, serial) >= 0 ? 1 : 0;
}
