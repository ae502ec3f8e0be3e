/*
 * Writes a small patterned image file and builds the plan that names it.
 */
#include "unit/one_image_plan.h"

#include <stdio.h>

#include "support/test_files.h"

UpgradePlan OneImagePlan(ImageKind kind, const std::string& path, uint32_t seed) {
    const int32_t size = 3000;
    UpgradePlan plan = {};
    for (int k = 0; k < kImageKindCount; ++k) {
        snprintf(PlanSlot(&plan, ImageKind(k))->path, kPathBufferSize, "None");
    }
    WriteBytes(path, PatternBytes(size, seed));
    // Must come after the loop, which would otherwise put "None" over this path.
    ImageSlot* slot = PlanSlot(&plan, kind);
    snprintf(slot->path, sizeof slot->path, "%s", path.c_str());
    slot->size = size;
    return plan;
}
