#include "steps/firmware_check.h"

#include <stdio.h>

#include "platform/platform.h"
#include "steps/error_text.h"

namespace {

bool Matches(const ExpectedVersions* versions, int kind, const uint8_t* record) {
    const uint8_t* block = record + kImageKinds[kind].blockOffset;
    return block[kVersionMajorOffset] == versions->major[kind] &&
           block[kVersionMinorOffset] == versions->minor[kind];
}

}  // namespace

int ShowsEveryExpectedVersion(const UpgradePlan* plan, const uint8_t* record) {
    for (int k = 0; k < kImageKindCount; ++k) {
        if (plan->versions.given[k] && !Matches(&plan->versions, k, record)) return 0;
    }
    return 1;
}

int VerifyExpectedVersions(const UpgradePlan* plan, const uint8_t* record) {
    if (ShowsEveryExpectedVersion(plan, record)) {
        PlatformPrint("Verified: the printer shows every expected version.\n");
        return 1;
    }
    const ExpectedVersions* versions = &plan->versions;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (!versions->given[k] || Matches(versions, k, record)) continue;
        const uint8_t* block = record + kImageKinds[k].blockOffset;
        const unsigned major = block[kVersionMajorOffset];
        const unsigned minor = block[kVersionMinorOffset];
        if (!plan->inventory) {
            PrintOwnFailure("The printer shows %s version %.2x.%.2x, expected %s.",
                            kImageKinds[k].name, major, minor, versions->text[k]);
            continue;
        }
        // What an inventory finds is no failure of it: the printer needs the upgrade.
        char text[128];
        snprintf(text, sizeof text,
                 "The printer shows %s version %.2x.%.2x; the settings expect %s.",
                 kImageKinds[k].name, major, minor, versions->text[k]);
        PlatformPrint("%s\n", text);
        NoteOwnFailure(text);
    }
    return 0;
}
