// The upgrade plan: which firmware images the run sends, with which reset flags, and how long
// it waits; filled once from the settings file at start-up and only read afterwards.
#ifndef QX40_SETTINGS_UPGRADE_PLAN_H
#define QX40_SETTINGS_UPGRADE_PLAN_H

#include <stdint.h>

#include <string>

#include "platform/platform.h"
#include "printerlib/image_kinds.h"
#include "settings/expected_versions.h"
#include "settings/printer_choice.h"
#include "settings/settings_names.h"
#include "text/sha256.h"

// The text that stands in a slot's path when the settings file names no image of that kind.
#define NO_IMAGE_PATH "None"

typedef struct ImageSlot {
    char path[kPathBufferSize];  // as the settings file gives it, or "None"
    int32_t size;                // measured at start-up; 0 for "None"
    uint8_t reset;               // low 8 bits of RESET; a kind that takes none keeps 0
    int hasSha256;               // SHA256 was given: the image must hash to `sha256`
    uint8_t sha256[kSha256Size];
} ImageSlot;

typedef struct UpgradePlan {
    ImageSlot usbImage;
    ImageSlot mainImage;
    ImageSlot dspImage;
    ImageSlot tableImage;
    uint32_t usbWaitTime;   // milliseconds of the countdown after the USB image
    uint32_t dispWaitTime;  // milliseconds of the closing pause
    uint32_t waitLimit;     // [TIME] WAIT_LIMIT: seconds a rewrite wait may take; 0 for no limit
    char settingsPath[kPathBufferSize];  // the settings file as it was opened; empty for none
    char reportPath[kPathBufferSize];    // [REPORT] FILEPATH: the run report's file, or "None"
    char historyPath[kPathBufferSize];   // [REPORT] HISTORY: the history's file, "None" for none;
                                         // empty for its place on this computer
    PrinterChoice printers;              // [PRINTERS] SERIALS: the only printers the run touches
    ExpectedVersions versions;           // [VERSIONS]: what the printers must show afterwards
    int inventory;                       // an inventory's plan: no image section was read
    int preview;                         // --plan: the upgrade is told, and nothing is flashed
    int summary;                         // [REPORT] SUMMARY=1: the verdict at the end
    int parallel;                        // [PRINTERS] PARALLEL=1: the printers side by side
    int exitStatus;                      // [REPORT] EXIT_STATUS=1: 1 for a failed run
    SettingsWarnings warnings;           // names in the settings that are ignored
    char signedBy[kPathBufferSize];      // the trusted key that verified the settings, or empty
    char signaturePath[kPathBufferSize + 4];  // the signature it verified, for the report
    char refused[2 * kPathBufferSize];  // the value a load refused, or why, for its error line
} UpgradePlan;

// The section name of a kind: "USB", "MAIN", "DSP" or "TABLE".
const char* ImageKindName(ImageKind kind);

ImageSlot* PlanSlot(UpgradePlan* plan, ImageKind kind);
const ImageSlot* PlanSlotConst(const UpgradePlan* plan, ImageKind kind);

// 1 when the slot names an image (its path is not exactly "None").
int SlotNamesImage(const ImageSlot* slot);

// 1 when the plan names at least one image.
int AnyImageNamed(const UpgradePlan* plan);

// Joins `directory`, `separator` and `settingsName` into `path`. Answers 1 when the whole path
// fits in 259 UTF-16 units, 0 otherwise, with `path` empty.
int JoinSettingsPath(char (&path)[kPathBufferSize], const char* directory, char separator,
                     const char* settingsName);

// Joins the working directory, the path separator and `settingsName` into `path`. Answers 1 when
// the whole settings path fits, 0 otherwise (the working directory cannot be read, or the joined
// path would be cut); `path` is then empty.
int BuildSettingsPath(char (&path)[kPathBufferSize], const char* settingsName);

// What loading the plan came to.
enum PlanLoadResult {
    kPlanSettingsPathTooLong = 0,  // nothing read (see BuildSettingsPath)
    kPlanLoaded = 1,
    kPlanSettingsNotAFile = 2,     // the settings path names a pipe, a device or a folder
    kPlanSettingsCannotOpen = 3,   // nothing at the settings path can be opened for reading
    kPlanNoKnownSection = 4,       // the file holds no section the tool reads
    kPlanImagePathTooLong = 10,    // plus the ImageKind whose FILEPATH does not fit
    kPlanReportPathTooLong = 20,   // [REPORT] FILEPATH does not fit
    kPlanHistoryPathTooLong = 21,  // [REPORT] HISTORY does not fit
    kPlanPrinterNotASerial = 30,   // an item of [PRINTERS] SERIALS (in `refused`) is no serial
    kPlanTooManyPrinters = 31,     // [PRINTERS] SERIALS names more printers than a list holds
    kPlanBadVersion = 40,          // plus the ImageKind whose [VERSIONS] value (in `refused`) is
                                   // not of the form 03.02
    kPlanSkipWithoutVersion = 45,  // SKIP_CURRENT with no expected version to compare
    kPlanBadSha256 = 50,           // plus the ImageKind whose SHA256 is not 64 hex digits
    kPlanNameNotKnown = 60,        // a name the tool does not know stops it; why is in `refused`
    kPlanBadSwitch = 61            // a key that takes 0 or 1 has another value; why in `refused`
};

// Fills the plan from the settings file `settingsName` found in the working directory (or, where
// the system says a name stands alone, at that name). A file that cannot be opened is refused:
// read silently as all defaults it would run an upgrade of nothing that looks clean. Missing
// sections and keys give the defaults, silently; names the tool does not know are judged
// (JudgeSettingsNames). [REPORT] is read first, so that a later refusal can still be written
// to the report, summed up and told by the exit status. Answers a PlanLoadResult: kPlanLoaded,
// or why the plan cannot be used; then it must not be. The file is read once, whole; when `bytes`
// is not null it is given the very bytes the plan was read from, for the signature's check.
int LoadUpgradePlan(UpgradePlan* plan, const char* settingsName, std::string* bytes = nullptr);

// As LoadUpgradePlan, for an inventory: the image sections are not read, every slot is "None".
int LoadInventoryPlan(UpgradePlan* plan, const char* settingsName, std::string* bytes = nullptr);

// The plan of a run without a settings file (an inventory of every printer): the defaults.
void LoadDefaultPlan(UpgradePlan* plan, int inventory);

#endif
