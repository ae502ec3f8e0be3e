// Finding a printer again by its serial, as the transfer, the wait and the readout do at the
// start of their own library connection.
#ifndef QX40_STEPS_PRINTER_SELECTION_H
#define QX40_STEPS_PRINTER_SELECTION_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "steps/step_result.h"

// The code of a printer the fresh list lacks: "Printer with selected number is not found".
const LibraryCode kPrinterNotFound = 1008;

// The printer count a list call reported, limited to what a SerialList holds.
uint16_t LimitPrinterCount(uint16_t count);

enum PrinterSelection { kPrinterSelected, kPrinterNotListed, kPrinterNotSelected };

// Fills a fresh, zero-filled SerialList and selects the printer `serial` (the run's entry for
// it), wherever it now stands among the list's first entries (as many as the count says): a
// printer that came back at another place in the list is still the one the run showed, and a
// printer that is gone is never stood in for. Answers kPrinterSelected when the library answered
// with exactly that serial; kPrinterNotListed, with *code set to 1008 (printer not found) and no
// selection asked for, when the fresh list lacks it; kPrinterNotSelected, with *code as the
// library left it, when the library would not select it.
PrinterSelection SelectListedPrinter(const PrinterLibrary* lib, const PrinterSerial* serial,
                                     LibraryCode* code);

// How a connection that cannot be had ends, and what a printer the fresh list lacks is.
enum ConnectRule {
    kConnectCloses,                 // PrnClose; a missing printer is a failure
    kConnectEndsDownloadAndCloses,  // PrnEndDownload, then PrnClose: the transfer's clean-up
    kConnectMissingWaits,           // PrnClose; a missing printer may be restarting: it is
                                    // still waiting, and nothing is said
};

// The start of every group that works on one printer: opens the library and selects the printer
// `serial` (see SelectListedPrinter). Answers kStepDone with the printer selected in the open
// library; kStepFailed after a failed open or selection (reported on the console); kStepWaiting,
// with kConnectMissingWaits, when the fresh list lacks the printer; kStepInterrupted when the
// run was interrupted before the open (no library call at all) or during the open or the
// selection. Unless it answers kStepDone, the rule's clean-up has been done.
StepResult ConnectPrinter(const PrinterLibrary* lib, const PrinterSerial* serial,
                          const PlatformClock* clock, ConnectRule rule);

#endif
