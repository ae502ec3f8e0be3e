// The printers of one kiosk side by side ([PRINTERS] PARALLEL=1): one thread, one library group
// at a time, each printer in its own order. Every step of a printer is one of the sequential
// run's groups (a transfer, a readout, its selection by number), but for the rewrite wait, which
// is cut into groups of one status cycle each; so a printer waiting on its own countdown or
// rewrite leaves the link to the others.
#ifndef QX40_UPGRADE_PARALLEL_RUN_H
#define QX40_UPGRADE_PARALLEL_RUN_H

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"

enum {
    // ms between two status cycles of one printer, on a grid from the end of its transfer
    kPollInterval = 250,
    kLeastPollGap = 100,  // ms at least from a late cycle to the next point of the grid
    // Seconds a printer that left the list during its rewrite wait is waited for (it may be
    // restarting), or its WAIT_LIMIT when that is shorter.
    kLongestAbsence = 120,
};

// The run over every printer side by side with an already bound library: the images read once
// at its start, then the schedule (a transfer before a status cycle before a readout whenever
// the link is free; among groups of one kind, the printer that has waited longest first), and
// the summary. A failure ends the printer's own steps only. After an interrupt no new group
// starts, and every printer that may still be rewriting is named.
void RunParallelUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib,
                        const PlatformClock* clock, RunRecord* record);

#endif
