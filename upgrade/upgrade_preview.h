// The plan of a run (--plan): what the upgrade would do, told before it is made. Everything up to
// download mode is done as the upgrade does it (the images read and checked, the printers listed,
// each chosen printer's versions read, the same printer plan and the same version rules), then
// one line says for each printer what it would take; nothing is flashed.
#ifndef QX40_UPGRADE_UPGRADE_PREVIEW_H
#define QX40_UPGRADE_UPGRADE_PREVIEW_H

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// The plan over every printer with an already bound library. Never starts a download; has no
// closing pause.
void RunPreview(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                RunRecord* record);

// Tells the plan with the library start-up bound (or says why there is none).
void PreviewAllPrinters(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record);

#endif
