// The check of a printer's programs against the versions the settings expect ([VERSIONS]).
#ifndef QX40_STEPS_FIRMWARE_CHECK_H
#define QX40_STEPS_FIRMWARE_CHECK_H

#include <stdint.h>

#include "settings/upgrade_plan.h"

// 1 when the engine-information record shows the expected version of `kind`.
int ShowsExpectedVersion(const ExpectedVersions* versions, int kind, const uint8_t* record);

// 1 when the engine-information record shows every version the plan expects.
int ShowsEveryExpectedVersion(const UpgradePlan* plan, const uint8_t* record);

// Says what the check of `record` came to: "Verified: ..." when every expected version is
// there, otherwise one line for each kind that differs, in step order: after an upgrade an error
// line; in an inventory (its plan's), what the printer shows and the settings expect, which is
// what the inventory found, not a failure of it. Answers 1 for the first, 0 for the second.
int VerifyExpectedVersions(const UpgradePlan* plan, const uint8_t* record);

// A printer that runs a newer version of a kind the upgrade brings (named, with an expected
// version) than the one it brings is never downgraded without being asked ([VERSIONS]
// ALLOW_OLDER=1): one line after `who` (the printer's name as its line begins), "runs MAIN 03.05,
// newer than the 03.02 this upgrade brings: left as it is. ...", noted as the printer's failure.
// The kinds in `unsure` (bit 1 << kind) are not judged: what a half-written printer shows of
// them proves nothing. Answers 1 when `record` shows such a version, 0 (saying nothing)
// otherwise.
int RefuseDowngrade(const UpgradePlan* plan, const uint8_t* record, const char* who,
                    unsigned unsure);

#endif
