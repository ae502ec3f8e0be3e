// The upgrade run: every connected printer, image by image, and the closing pause.
#ifndef QX40_UPGRADE_UPGRADE_RUN_H
#define QX40_UPGRADE_UPGRADE_RUN_H

#include "platform.h"
#include "printer_library.h"
#include "upgrade_plan.h"

// Binds the printer library, runs the upgrade over every printer and unloads the library
// again. Ends with the closing pause on every path.
void UpgradeAllPrinters(const UpgradePlan* plan);

#endif
