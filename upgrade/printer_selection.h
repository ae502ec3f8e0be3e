// Finding a printer again by its number, as the transfer, the wait and the readout do at the
// start of their own library connection.
#ifndef QX40_UPGRADE_PRINTER_SELECTION_H
#define QX40_UPGRADE_PRINTER_SELECTION_H

#include <stdint.h>

#include "platform.h"
#include "printer_library.h"
#include "step_result.h"

// The printer count a list call reported, limited to what a SerialList holds.
uint16_t LimitPrinterCount(uint16_t count);

// Fills a fresh, zero-filled SerialList and selects the printer whose serial stands at
// `printerNumber` in it. Answers 1 when the library answered with exactly that serial; 0
// otherwise, with *code set to what the library left, or to 1008 (printer with selected number
// not found) when the fresh list is shorter than the number.
int SelectPrinterBySerial(const PrinterLibrary* lib, uint16_t printerNumber, uint16_t* code);

// 1 once the run has been interrupted; a clock without an interrupt flag never is.
int RunInterrupted(const PlatformClock* clock);

// What a connection undoes when it cannot be had.
enum ConnectCleanup {
    kConnectCloses,                // PrnClose
    kConnectEndsDownloadAndCloses  // PrnEndDownload, then PrnClose: the transfer's clean-up
};

// The start of every group that works on one printer: opens the library and selects printer
// `printerNumber` by serial. Answers kStepDone with the printer selected in the open library;
// kStepFailed after a failed open or selection (reported on the console); kStepInterrupted when
// the run was interrupted before the open (no library call at all) or during the open or the
// selection. Unless it answers kStepDone, `cleanup` has been done.
StepResult ConnectPrinter(const PrinterLibrary* lib, uint16_t printerNumber,
                          const PlatformClock* clock, ConnectCleanup cleanup);

#endif
