// The listing that starts an upgrade and an inventory alike, and the run's own selection of a
// printer by its number: the printers are listed once, and their serials are the names every
// later step finds them by.
#ifndef QX40_STEPS_PRINTER_LISTING_H
#define QX40_STEPS_PRINTER_LISTING_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "settings/printer_choice.h"
#include "steps/step_result.h"

// The open of the run's own groups. Answers kStepInterrupted, after no call at all, when the run
// was interrupted; kStepFailed after reporting a failed open and closing the library.
StepResult OpenForRun(const PrinterLibrary* lib, const PlatformClock* clock);

// Opens the library, fills `list` (zero-filled first) and closes it again; *count is the number
// of printers, limited to what a list holds. Answers as OpenForRun.
StepResult ListPrinters(const PrinterLibrary* lib, const PlatformClock* clock, SerialList* list,
                        uint16_t* count);

// The lines after the listing: how many printers there are (an upgrade says it twice), then, after
// the serials that are not connected, where the upgrade starts.
void PrintPrinterCount(uint16_t count, int inventory);
void PrintNotConnected(const char* given);
void PrintStartDownloading(void);

// 1 when item `index` of `choice` is among the `count` printers of `list`.
int ChoiceItemListed(const PrinterChoice* choice, int index, const SerialList* list,
                     uint16_t count);

// Selects printer n (from 0) by its number, in a group of its own; a failed selection is
// reported. Answers as OpenForRun.
StepResult SelectByNumber(const PrinterLibrary* lib, const PlatformClock* clock, uint16_t n);

// The serial text of a printer, as the console shows it: the bytes up to a zero byte.
void SerialText(const PrinterSerial* serial, char (&text)[kSerialLength + 1]);

// Entry n of the list.
const PrinterSerial* ListEntry(const SerialList* list, uint16_t n);

// Printer n's (from 0) serial line, with its serial from `list`.
void PrintSerialLine(const SerialList* list, uint16_t n);

// Printer n's name at the start of the run's lines about it: "No2.  Printer S/N = [QX4A0245] ",
// as the serial line shows it.
void SerialLineName(const SerialList* list, uint16_t n, char* name, size_t size);

// Printer n's name where a line begins with it: "No2 [QX4A0245] ", as the lines of printers side
// by side and of a plan begin.
void PrinterName(const SerialList* list, uint16_t n, char* name, size_t size);

// A printer the settings do not name, `who` as the run's console names it.
void PrintNotNamedPrinter(const char* who);

// Why the `count` printers whose numbers (from 0) are `numbers`, which all show `serial`, are not
// touched: every step finds a printer by its serial, and could not tell them apart. An error
// line, the printer's failure.
void PrintSharedSerial(const uint16_t* numbers, int count, const PrinterSerial* serial,
                       int inventory);

#endif
