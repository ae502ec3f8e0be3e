// Fuzz target: the upgrade plan loaded from arbitrary settings files.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "settings/upgrade_plan.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The settings file is found in the working directory.
    std::filesystem::current_path(std::filesystem::path(FuzzScratchFile("x")).parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWriteFile(FuzzScratchFile("settings.ini"), data, size);
    UpgradePlan plan;
    memset(&plan, 0xAA, sizeof plan);
    const int result = LoadUpgradePlan(&plan, "settings.ini");
    // A settings file always loads, or is refused for a reason its error line can tell: a path
    // that does not fit, a value that is refused, a name the tool does not know.
    const auto kinds = [&](int first) {
        return result >= first && result < first + kImageKindCount;
    };
    const bool refused = kinds(kPlanImagePathTooLong) || kinds(kPlanBadVersion) ||
                         kinds(kPlanBadSha256) || result == kPlanReportPathTooLong ||
                         result == kPlanHistoryPathTooLong || result == kPlanNoKnownSection ||
                         result == kPlanPrinterNotASerial || result == kPlanTooManyPrinters ||
                         result == kPlanSkipWithoutVersion || result == kPlanNameNotKnown ||
                         result == kPlanBadSwitch;
    if (result != kPlanLoaded && !refused) abort();
    // The refused value, for the error line, ends within its buffer whatever stopped the load.
    if (memchr(plan.refused, '\0', sizeof plan.refused) == nullptr) abort();
    // A name that stops the tool is always named: a near miss of a key, of a section, or of a
    // section beside its real one that holds a key the real one lacks.
    if (result == kPlanNameNotKnown && plan.refused[0] == '\0') abort();
    if (refused) return 0;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(&plan, static_cast<ImageKind>(k));
        // Every path ends within its buffer.
        if (memchr(slot->path, '\0', sizeof slot->path) == nullptr) abort();
    }
    if (memchr(plan.reportPath, '\0', sizeof plan.reportPath) == nullptr) abort();
    return 0;
}
