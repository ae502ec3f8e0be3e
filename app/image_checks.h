// The images at start-up, before any printer is contacted: each named image measured, told
// apart from the others and, where the settings give its SHA-256, hashed.
#ifndef QX40_APP_IMAGE_CHECKS_H
#define QX40_APP_IMAGE_CHECKS_H

#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// Measures every named image in step order (its size kept in the plan), then refuses one file
// named for two kinds, then checks the digests. Answers 1 when the run may go on; 0 after the
// first image that cannot be used, its error said on the console, in the report and in the
// summary (which name the library `bound`, when it is loaded).
int CheckImagesAtStartup(UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record);

#endif
