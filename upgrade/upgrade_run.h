// The upgrade run: every connected printer, image by image, and the closing pause.
#ifndef QX40_UPGRADE_UPGRADE_RUN_H
#define QX40_UPGRADE_UPGRADE_RUN_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// The fixed wait after a USB image: a line counting down the seconds left of `waitTime`
// milliseconds, rewritten every 500 ms; unsigned 32-bit tick arithmetic, so a wrap of the tick
// count changes nothing. Answers 1 when the time is over, 0 when an interrupt ended it early.
int RunUsbCountdown(uint32_t waitTime, const PlatformClock* clock);

// The run over every printer with an already bound library, ending in the closing pause. After
// an interrupt it touches no further image or printer, says that the upgrade was stopped (and
// whether a printer may still be rewriting its flash) and leaves without the pause. `record`
// (or null) is kept up to date printer by printer.
void RunUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                RunRecord* record);

// Runs the upgrade over every printer with the library start-up bound (or says why there is
// none). Ends with the closing pause on every path.
void UpgradeAllPrinters(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record);

// Turns interrupts from here on into the flag the run looks at, with the tool's notice.
void WatchInterrupts(void);

#endif
