// The listing that starts an upgrade and an inventory alike: the printers are listed once, and
// the printers the settings name but the list lacks are said before any printer is touched.
#ifndef QX40_STEPS_PRINTER_LISTING_H
#define QX40_STEPS_PRINTER_LISTING_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_report.h"
#include "settings/upgrade_plan.h"
#include "steps/step_result.h"

// The printer library start-up bound for the run: records where it came from, or, when it could
// not be bound, prints the error line and records the run's own error and answers 0.
int AcceptBinding(const BoundLibrary* bound, RunReport* report);

// The open of the run's own groups. Answers kStepInterrupted, after no call at all, when the run
// was interrupted; kStepFailed after reporting a failed open and closing the library.
StepResult OpenForRun(const PrinterLibrary* lib, const PlatformClock* clock);

// Opens the library, fills `list` (zero-filled first) and closes it again; *count is the number
// of printers, limited to what a list holds. A failed open is the run's own error.
StepResult ListPrinters(const PrinterLibrary* lib, const PlatformClock* clock, SerialList* list,
                        uint16_t* count, RunReport* report);

// Lists the printers once, records them, says how many there are and which printers the
// settings name that are not among them, then "Start downloading...". Anything but kStepDone
// ends the run.
StepResult EnumeratePrinters(const UpgradePlan* plan, const PrinterLibrary* lib,
                             const PlatformClock* clock, SerialList* list, uint16_t* count,
                             RunReport* report);

// Selects printer n (from 0) by its number, in a group of its own; a failed selection is
// reported. Answers as OpenForRun.
StepResult SelectByNumber(const PrinterLibrary* lib, const PlatformClock* clock, uint16_t n);

// One line for each printer the settings name that is not among the `count` listed, and a note
// of it in the report.
void ReportMissingPrinters(const UpgradePlan* plan, const SerialList* list, uint16_t count,
                           RunReport* report);

// Printer n (from 0) of the list is one the settings do not name: one line, a note in the
// report, and no library call. Answers 1 when that is so.
int LeaveUnchosenPrinter(const UpgradePlan* plan, const SerialList* list, uint16_t n,
                         RunReport* report);

// The serial text of 8 serial bytes, as the console shows it: the bytes up to a zero byte.
void SerialText(const uint8_t* serial, char (&text)[kSerialLength + 1]);

// The 8 bytes of list entry n.
const uint8_t* ListEntry(const SerialList* list, uint16_t n);

// Printer n's (from 0) serial line, with its serial from `list`.
void PrintSerialLine(const SerialList* list, uint16_t n);

#endif
