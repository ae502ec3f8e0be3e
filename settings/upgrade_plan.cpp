#include "settings/upgrade_plan.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/profile_reader.h"

namespace {

// Reads a section's path `key` into `path` (kPathBufferSize bytes), `missing` when the key is not
// there. Answers 0, leaving `path` empty, when the value does not fit in 259 UTF-16
// units: a cut path would name another file. Room for one unit more tells a value cut to 259
// units from one of exactly 259.
int ReadFilePath(char* path, const char* section, const std::string& contents,
                 const char* key = "FILEPATH", const char* missing = NO_IMAGE_PATH) {
    char value[kPathBufferSize + 3];
    const uint32_t units = ProfileTextString(contents, section, key, missing, value, sizeof value);
    if (units > kPathUnits - 1) return 0;
    memcpy(path, value, strlen(value) + 1);
    return 1;
}

// [PRINTERS] SERIALS; a value that fills the whole buffer may have been cut, so it is refused.
int ReadPrinterChoice(UpgradePlan* plan, const std::string& contents) {
    char value[3 * 4095 + 1];
    const uint32_t units =
        ProfileTextString(contents, "PRINTERS", "SERIALS", NO_IMAGE_PATH, value, sizeof value);
    if (units >= 4095) return kPlanTooManyPrinters;
    switch (ParsePrinterChoice(value, &plan->printers, plan->refused, sizeof plan->refused)) {
        case kChoiceNotASerial:
            return kPlanPrinterNotASerial;
        case kChoiceTooMany:
            return kPlanTooManyPrinters;
        default:
            return kPlanLoaded;
    }
}

// The section's SHA256, when it has one.
int ReadSha256(ImageSlot* slot, const char* section, const std::string& contents) {
    char value[kPathBufferSize];
    slot->hasSha256 = 0;
    if (ProfileTextString(contents, section, "SHA256", "", value, sizeof value) == 0) {
        return 1;
    }
    slot->hasSha256 = 1;
    return ParseSha256Hex(value, slot->sha256);
}

int ReadSwitch(UpgradePlan* plan, const char* section, const char* key, int* value,
               const std::string& contents);

// [VERSIONS]: a key per kind, empty or None for no expected version, SKIP_CURRENT and ALLOW_OLDER.
int ReadExpectedVersions(UpgradePlan* plan, const std::string& contents) {
    ExpectedVersions* versions = &plan->versions;
    memset(versions, 0, sizeof *versions);
    for (int k = 0; k < kImageKindCount; ++k) {
        char value[kPathBufferSize];
        ProfileTextString(contents, "VERSIONS", kImageKinds[k].name, "", value, sizeof value);
        if (value[0] == '\0' || strcmp(value, NO_IMAGE_PATH) == 0) continue;
        if (!ParseVersion(value, &versions->major[k], &versions->minor[k])) {
            snprintf(plan->refused, sizeof plan->refused, "%s", value);
            return kPlanBadVersion + k;
        }
        versions->given[k] = 1;
        PlatformJoinText(versions->text[k], value, "", "");
    }
    versions->skipCurrent = ProfileTextInt(contents, "VERSIONS", "SKIP_CURRENT", 0) != 0;
    if (versions->skipCurrent && !AnyVersionExpected(versions)) return kPlanSkipWithoutVersion;
    if (!ReadSwitch(plan, "VERSIONS", "ALLOW_OLDER", &versions->allowOlder, contents)) {
        return kPlanBadSwitch;
    }
    return kPlanLoaded;
}

// A key that takes only 0 or 1 (a missing or empty one is 0): anything else may be a typo whose
// meaning cannot be guessed.
int ReadSwitch(UpgradePlan* plan, const char* section, const char* key, int* value,
               const std::string& contents) {
    char text[32];
    ProfileTextString(contents, section, key, "", text, sizeof text);
    *value = 0;
    if (text[0] == '\0' || strcmp(text, "0") == 0) return 1;
    if (strcmp(text, "1") == 0) {
        *value = 1;
        return 1;
    }
    snprintf(plan->refused, sizeof plan->refused, "%s in [%s] is %s; it takes only 0 or 1.", key,
             section, text);
    return 0;
}

// [REPORT]: the report's file, the history's, the summary and the exit status, read before
// anything that may stop the tool, so that what stops it is told in all three.
int ReadReportSection(UpgradePlan* plan, const std::string& contents) {
    if (!ReadFilePath(plan->reportPath, "REPORT", contents)) return kPlanReportPathTooLong;
    if (!ReadFilePath(plan->historyPath, "REPORT", contents, "HISTORY", "")) {
        return kPlanHistoryPathTooLong;
    }
    if (!ReadSwitch(plan, "REPORT", "SUMMARY", &plan->summary, contents) ||
        !ReadSwitch(plan, "REPORT", "EXIT_STATUS", &plan->exitStatus, contents)) {
        return kPlanBadSwitch;
    }
    return kPlanLoaded;
}

// The names in the file that the tool does not know: a stop, or warnings.
int JudgeNames(UpgradePlan* plan, const std::vector<ProfileLine>& lines) {
    return JudgeSettingsNames(lines, plan->inventory, &plan->warnings, plan->refused,
                              sizeof plan->refused)
               ? kPlanLoaded
               : kPlanNameNotKnown;
}

void ReadResetFlag(ImageSlot* slot, const char* section, const std::string& contents) {
    slot->reset = static_cast<uint8_t>(ProfileTextInt(contents, section, "RESET", 0));
}

}  // namespace

const char* ImageKindName(ImageKind kind) {
    return kImageKinds[kind].name;
}

ImageSlot* PlanSlot(UpgradePlan* plan, ImageKind kind) {
    switch (kind) {
        case kImageUsb:
            return &plan->usbImage;
        case kImageMain:
            return &plan->mainImage;
        case kImageDsp:
            return &plan->dspImage;
        default:
            return &plan->tableImage;
    }
}

const ImageSlot* PlanSlotConst(const UpgradePlan* plan, ImageKind kind) {
    return PlanSlot(const_cast<UpgradePlan*>(plan), kind);
}

int SlotNamesImage(const ImageSlot* slot) {
    return strcmp(slot->path, NO_IMAGE_PATH) != 0;
}

int AnyImageNamed(const UpgradePlan* plan) {
    for (int k = 0; k < kImageKindCount; ++k) {
        if (SlotNamesImage(PlanSlotConst(plan, static_cast<ImageKind>(k)))) return 1;
    }
    return 0;
}

int JoinSettingsPath(char (&path)[kPathBufferSize], const char* directory, char separator,
                     const char* settingsName) {
    memset(path, 0, sizeof path);
    // The separator goes in even after a root folder's own; a path that does not fit is refused,
    // since a cut name would open another file.
    const char between[2] = {separator, '\0'};
    return PlatformJoinPath(path, directory, between, settingsName);
}

int BuildSettingsPath(char (&path)[kPathBufferSize], const char* settingsName) {
    if (PlatformSettingsNameStandsAlone(settingsName)) {
        memset(path, 0, sizeof path);
        return PlatformJoinPath(path, settingsName, "", "");
    }
    char directory[kPathBufferSize];
    if (!PlatformGetCurrentDirectory(directory, sizeof directory)) {
        memset(path, 0, sizeof path);
        return 0;
    }
    return JoinSettingsPath(path, directory, PlatformPathSeparator(), settingsName);
}

namespace {

int LoadPlan(UpgradePlan* plan, const char* settingsName, int inventory, std::string* bytes) {
    plan->inventory = inventory;
    for (int kind = 0; kind < kImageKindCount; ++kind) {
        memset(PlanSlot(plan, static_cast<ImageKind>(kind))->path, 0, kPathBufferSize);
    }
    memset(plan->reportPath, 0, sizeof plan->reportPath);
    memset(plan->historyPath, 0, sizeof plan->historyPath);
    memset(plan->refused, 0, sizeof plan->refused);
    memset(&plan->warnings, 0, sizeof plan->warnings);
    plan->summary = 0;
    plan->exitStatus = 0;
    plan->parallel = 0;
    if (!BuildSettingsPath(plan->settingsPath, settingsName)) return kPlanSettingsPathTooLong;
    // A pipe, a device or a folder is never read as settings: reading may block or run on.
    if (PlatformIsSpecialFile(plan->settingsPath)) return kPlanSettingsNotAFile;
    // Read once: every key below, and the signature, go by these very bytes.
    std::string ownBytes;
    std::string* read = bytes != nullptr ? bytes : &ownBytes;
    read->clear();
    if (!ProfileReadBytes(plan->settingsPath, read)) return kPlanSettingsCannotOpen;
    const std::string contents = DecodeSettingsText(*read);
    // Every section missing gives every default: an image or an empty file named by mistake would
    // run an upgrade of nothing.
    std::vector<ProfileLine> lines;
    ProfileTextLines(contents, &lines);
    if (!HoldsKnownSection(lines)) return kPlanNoKnownSection;
    const int report = ReadReportSection(plan, contents);
    if (report != kPlanLoaded) return report;
    const int names = JudgeNames(plan, lines);
    if (names != kPlanLoaded) return names;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageKind kind = static_cast<ImageKind>(k);
        const char* section = kImageKinds[k].name;
        if (plan->inventory) {
            PlatformJoinText(PlanSlot(plan, kind)->path, NO_IMAGE_PATH, "", "");
            continue;
        }
        if (!ReadFilePath(PlanSlot(plan, kind)->path, section, contents)) {
            return kPlanImagePathTooLong + k;
        }
        if (kImageKinds[k].takesReset) ReadResetFlag(PlanSlot(plan, kind), section, contents);
        if (!ReadSha256(PlanSlot(plan, kind), section, contents)) return kPlanBadSha256 + k;
    }
    plan->usbWaitTime = ProfileTextInt(contents, "TIME", "USB_WAIT_TIME", 30000);
    plan->dispWaitTime = ProfileTextInt(contents, "TIME", "DISP_WAIT_TIME", 1000);
    plan->waitLimit = ProfileTextInt(contents, "TIME", "WAIT_LIMIT", 0);
    const int chosen = ReadPrinterChoice(plan, contents);
    if (chosen != kPlanLoaded) return chosen;
    // Side by side the console cannot be the sequential transcript: the summary always ends it.
    // An inventory reads its printers one after another whatever the key says.
    if (!plan->inventory && !ReadSwitch(plan, "PRINTERS", "PARALLEL", &plan->parallel, contents)) {
        return kPlanBadSwitch;
    }
    if (plan->parallel) plan->summary = 1;
    return ReadExpectedVersions(plan, contents);
}

}  // namespace

int LoadUpgradePlan(UpgradePlan* plan, const char* settingsName, std::string* bytes) {
    return LoadPlan(plan, settingsName, 0, bytes);
}

int LoadInventoryPlan(UpgradePlan* plan, const char* settingsName, std::string* bytes) {
    return LoadPlan(plan, settingsName, 1, bytes);
}

void LoadDefaultPlan(UpgradePlan* plan, int inventory) {
    plan->inventory = inventory;
    for (int k = 0; k < kImageKindCount; ++k) {
        PlatformJoinText(PlanSlot(plan, static_cast<ImageKind>(k))->path, NO_IMAGE_PATH, "", "");
    }
    PlatformJoinText(plan->reportPath, NO_IMAGE_PATH, "", "");
    plan->historyPath[0] = '\0';
    plan->usbWaitTime = 30000;
    plan->dispWaitTime = 1000;
    plan->waitLimit = 0;
}
