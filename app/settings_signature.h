// Start-up's side of the settings' signature: the check after the settings are read and before
// the printer library is loaded, its refusals, and the one line of a good signed run.
#ifndef QX40_APP_SETTINGS_SIGNATURE_H
#define QX40_APP_SETTINGS_SIGNATURE_H

#include <string>

#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// Checks the signature of the settings `plan` was read from (`bytes`, as read). Answers 1 when
// the run may go on; 0 after its error line, the report's error and the summary.
int CheckSignatureAtStartup(UpgradePlan* plan, const std::string& bytes, RunRecord* record);

// Says who signed the settings, once, when a trusted key did; nothing otherwise.
void PrintSignedBy(const UpgradePlan* plan);

#endif
