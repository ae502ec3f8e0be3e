// One run per computer: two runs at once would fight over the same printers, one listing,
// selecting and flashing them while the other waits on a rewrite. An upgrade or an inventory
// holds the computer's one lock from before the printer library is loaded to its end.
#ifndef QX40_APP_RUN_LOCK_H
#define QX40_APP_RUN_LOCK_H

#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// Takes the lock, after the banner. Answers 1 when the run may go on: it holds the lock, or no
// lock can be made at all (said in one warning line); 0 when another run holds it, after the
// error line, the refusal recorded and summed up without a write of the report file, which
// belongs to the run that holds the lock.
int HoldRunLock(const UpgradePlan* plan, RunRecord* record);

#endif
