// A plan of one image for the runs' unit tests: every other kind "None", the image a pattern of
// 3000 bytes written to `path`.
#ifndef QX40_TESTS_UNIT_ONE_IMAGE_PLAN_H
#define QX40_TESTS_UNIT_ONE_IMAGE_PLAN_H

#include <stdint.h>

#include <string>

#include "settings/upgrade_plan.h"

UpgradePlan OneImagePlan(ImageKind kind, const std::string& path, uint32_t seed);

#endif
