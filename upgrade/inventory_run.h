// The inventory: what every connected printer runs, read without entering download mode.
#ifndef QX40_UPGRADE_INVENTORY_RUN_H
#define QX40_UPGRADE_INVENTORY_RUN_H

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// Lists the printers once, then reads and prints each chosen printer's four programs, one
// readout group each. Never starts a download; has no closing pause.
void RunInventory(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                  RunRecord* record);

// Runs the inventory with the library start-up bound (or says why there is none).
void TakeInventory(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record);

#endif
