// Finding a printer again by its serial, as the transfer, the wait and the readout do at the
// start of their own library connection.
#ifndef QX40_STEPS_PRINTER_SELECTION_H
#define QX40_STEPS_PRINTER_SELECTION_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "steps/step_result.h"

// The printer count a list call reported, limited to what a SerialList holds.
uint16_t LimitPrinterCount(uint16_t count);

// Fills a fresh, zero-filled SerialList and selects the printer `serial` (8 bytes: the run's
// entry for it), wherever it now stands among the list's first entries (as many as the count
// says). Answers 1 when the library answered with exactly that serial; 0 otherwise, with *code
// set to what the library left, or to 1008 (printer not found), with no selection asked for,
// when the serial is not in the fresh list: a printer that came back at another place in the
// list is still the one the run showed, and a printer that is gone is never stood in for.
int SelectPrinterBySerial(const PrinterLibrary* lib, const uint8_t* serial, uint16_t* code);

enum PrinterSelection { kPrinterSelected, kPrinterNotListed, kPrinterNotSelected };

// As SelectPrinterBySerial, telling a printer the fresh list lacks (kPrinterNotListed, with no
// selection asked for) from one the library would not select.
PrinterSelection SelectListedPrinter(const PrinterLibrary* lib, const uint8_t* serial,
                                     uint16_t* code);

// 1 once the run has been interrupted; a clock without an interrupt flag never is.
int RunInterrupted(const PlatformClock* clock);

// What a connection undoes when it cannot be had.
enum ConnectCleanup {
    kConnectCloses,                // PrnClose
    kConnectEndsDownloadAndCloses  // PrnEndDownload, then PrnClose: the transfer's clean-up
};

// The start of every group that works on one printer: opens the library and selects the printer
// `serial` (see SelectPrinterBySerial). Answers kStepDone with the printer selected in the open
// library; kStepFailed after a failed open or selection (reported on the console); kStepInterrupted
// when the run was interrupted before the open (no library call at all) or during the open or the
// selection. Unless it answers kStepDone, `cleanup` has been done.
StepResult ConnectPrinter(const PrinterLibrary* lib, const uint8_t* serial,
                          const PlatformClock* clock, ConnectCleanup cleanup);

#endif
