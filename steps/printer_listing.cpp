/*
 * Lists the connected printers, selects one by its number, and words the lines that name them.
 * Each library session here starts with OpenForRun and is closed again before its function
 * returns, so the list is a snapshot that later calls read without the library. Positions in the
 * list count from 0, while the texts show them from 1.
 */
#include "steps/printer_listing.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "steps/error_text.h"
#include "steps/printer_selection.h"
#include "text/text_join.h"

StepResult OpenForRun(const PrinterLibrary* lib, const PlatformClock* clock) {
    if (RunInterrupted(clock)) return kStepInterrupted;
    LibraryCode code = 0;
    if (lib->open(kOpenSelector, &code)) return kStepDone;
    ReportLibraryError(code);
    // Close is called after a failed open too, so callers close only when they got kStepDone.
    lib->close();
    return kStepFailed;
}

StepResult ListPrinters(const PrinterLibrary* lib, const PlatformClock* clock, SerialList* list,
                        uint16_t* count) {
    const StepResult opened = OpenForRun(lib, clock);
    if (opened != kStepDone) return opened;
    // Entries the library does not fill stay zero. On an early return above, neither `list` nor
    // `count` has been written.
    memset(list, 0, sizeof *list);
    *count = LimitPrinterCount(lib->getPrinterList(SerialListBytes(list)));
    lib->close();
    return kStepDone;
}

void PrintPrinterCount(uint16_t count, int inventory) {
    if (!inventory) PlatformPrint("\nStart download.(Number of printers connected = %d)\n", count);
    PlatformPrint("\nDetected %d printer(s)\n", count);
}

void PrintNotConnected(const char* given) {
    // Printed directly, not through PrintOwnFailure, so this line does not enter the first-failure
    // record.
    PlatformPrint("Error: The printer S/N = [%s] named in the settings is not connected.\n", given);
}

void PrintStartDownloading(void) {
    PlatformPrint("Start downloading...\n");
}

int ChoiceItemListed(const PrinterChoice* choice, int index, const SerialList* list,
                     uint16_t count) {
    for (uint16_t n = 0; n < count; ++n) {
        if (ChoiceItemMatches(choice, index, ListEntry(list, n))) return 1;
    }
    return 0;
}

StepResult SelectByNumber(const PrinterLibrary* lib, const PlatformClock* clock, uint16_t n) {
    const StepResult opened = OpenForRun(lib, clock);
    if (opened != kStepDone) return opened;
    LibraryCode code = 0;
    const uint8_t number = static_cast<uint8_t>(n);
    // The library answers with the number it selected; anything else is a failure. `n` is passed
    // as given, with no 1 added here.
    const bool selected = lib->selectByNumber(number, &code) == number;
    if (!selected) ReportLibraryError(code);
    lib->close();
    return selected ? kStepDone : kStepFailed;
}

// The serial's bytes carry no terminator of their own; the extra byte, zeroed first, supplies it.
void SerialText(const PrinterSerial* serial, char (&text)[kSerialLength + 1]) {
    memset(text, 0, sizeof text);
    memcpy(text, serial->bytes, kSerialLength);
}

// `n` is not checked: it must be below the count that came with the list.
const PrinterSerial* ListEntry(const SerialList* list, uint16_t n) {
    return &list->entries[n];
}

void PrintSerialLine(const SerialList* list, uint16_t n) {
    char text[kSerialLength + 1];
    SerialText(ListEntry(list, n), text);
    PlatformPrint("\nNo%d.  Printer S/N = [%s] \n\n", n + 1, text);
}

void SerialLineName(const SerialList* list, uint16_t n, char* name, size_t size) {
    char text[kSerialLength + 1];
    SerialText(ListEntry(list, n), text);
    // A name longer than `size` is cut and still terminated.
    snprintf(name, size, "No%d.  Printer S/N = [%s] ", n + 1, text);
}

void PrintSharedSerial(const uint16_t* numbers, int count, const PrinterSerial* serial,
                       int inventory) {
    std::vector<std::string> names;
    // `numbers` holds list positions, so 0 and 2 become "No1" and "No3", and with a count of 2 the
    // sentence ends in "neither".
    for (int i = 0; i < count; ++i) names.push_back("No" + std::to_string(numbers[i] + 1));
    char text[kSerialLength + 1];
    SerialText(serial, text);
    const char* verb = inventory ? "reads" : "upgrades";
    PrintOwnFailure(
        "Printers %s show the same serial [%s]; the tool cannot tell them apart and %s %s. "
        "Connect them one at a time.",
        JoinWords(names, "and").c_str(), text, verb, count == 2 ? "neither" : "none of them");
}

void PrinterName(const SerialList* list, uint16_t n, char* name, size_t size) {
    char text[kSerialLength + 1];
    SerialText(ListEntry(list, n), text);
    // The space at the end lets a message follow directly, as in PrintNotNamedPrinter, which adds
    // none of its own.
    snprintf(name, size, "No%d [%s] ", n + 1, text);
}

void PrintNotNamedPrinter(const char* who) {
    PlatformPrint("%sis not named in the settings; left as it is.\n", who);
}
