/*
 * Compares the major and minor version bytes in a printer's engine-information record with the
 * versions in the upgrade plan. One path asks whether the expected versions are there, and reports
 * each kind that differs. The other asks whether the printer already runs something newer, and
 * answers 1 to refuse the upgrade. Both find a kind's program block through its offset in
 * kImageKinds, and leave a failure text for the run report.
 */
#include "steps/firmware_check.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "steps/error_text.h"
#include "text/text_join.h"

int ShowsExpectedVersion(const ExpectedVersions* versions, int kind, const uint8_t* record) {
    const uint8_t* block = record + kImageKinds[kind].blockOffset;
    return block[kVersionMajorOffset] == versions->major[kind] &&
                   block[kVersionMinorOffset] == versions->minor[kind]
               ? 1
               : 0;
}

int ShowsEveryExpectedVersion(const UpgradePlan* plan, const uint8_t* record) {
    for (int k = 0; k < kImageKindCount; ++k) {
        // Kinds without a given version are skipped, so a plan that gives none answers 1.
        if (plan->versions.given[k] && !ShowsExpectedVersion(&plan->versions, k, record)) return 0;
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
        // The loop goes on after a mismatch so that each differing kind gets its line, though the
        // run report keeps just the first failure.
        if (!versions->given[k] || ShowsExpectedVersion(versions, k, record)) continue;
        const uint8_t* block = record + kImageKinds[k].blockOffset;
        const unsigned major = block[kVersionMajorOffset];
        const unsigned minor = block[kVersionMinorOffset];
        if (!plan->inventory) {
            // Version bytes print as hex digits: 0x03 and 0x10 give 03.10, where decimal would
            // give 03.16.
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

int RefuseDowngrade(const UpgradePlan* plan, const uint8_t* record, const char* who,
                    unsigned unsure) {
    const ExpectedVersions* versions = &plan->versions;
    if (versions->allowOlder) return 0;
    std::vector<std::string> shown;
    std::vector<std::string> brought;
    for (int k = 0; k < kImageKindCount; ++k) {
        const uint8_t* block = record + kImageKinds[k].blockOffset;
        const uint8_t major = block[kVersionMajorOffset];
        const uint8_t minor = block[kVersionMinorOffset];
        // With `unsure` 2 (binary 10), kind 1 alone is skipped by the mask.
        if ((unsure & (1u << k)) != 0 ||
            !SlotNamesImage(PlanSlotConst(plan, static_cast<ImageKind>(k))) ||
            !RunsNewerVersion(versions, k, major, minor)) {
            continue;
        }
        char version[kVersionTextSize];
        VersionText(major, minor, version);
        // The string takes its own copy, because `version` is overwritten just below; both lists
        // grow together, keeping their kinds in step.
        shown.push_back(std::string(kImageKinds[k].name) + " " + version);
        VersionText(versions->major[k], versions->minor[k], version);
        brought.push_back(version);
    }
    if (shown.empty()) return 0;
    char text[256];
    snprintf(text, sizeof text, "runs %s, newer than the %s this upgrade brings",
             JoinWords(shown, "and").c_str(), JoinWords(brought, "and").c_str());
    PlatformPrint("%s%s: left as it is. Set [VERSIONS] ALLOW_OLDER=1 to install it anyway.\n", who,
                  text);
    // Room for the whole sentence: 12 characters before `text`, at most 255 of it, the full stop
    // and the terminator make 269.
    char failure[300];
    snprintf(failure, sizeof failure, "The printer %s.", text);
    NoteOwnFailure(failure);
    return 1;
}
