// The check of a printer's programs against the versions the settings expect ([VERSIONS]).
#ifndef QX40_STEPS_FIRMWARE_CHECK_H
#define QX40_STEPS_FIRMWARE_CHECK_H

#include <stdint.h>

#include "settings/upgrade_plan.h"

// 1 when the engine-information record shows every version the plan expects.
int ShowsEveryExpectedVersion(const UpgradePlan* plan, const uint8_t* record);

// Says what the check of `record` came to: "Verified: ..." when every expected version is
// there, otherwise one line for each kind that differs, in step order: after an upgrade an error
// line; in an inventory (its plan's), what the printer shows and the settings expect, which is
// what the inventory found, not a failure of it. Answers 1 for the first, 0 for the second.
int VerifyExpectedVersions(const UpgradePlan* plan, const uint8_t* record);

#endif
