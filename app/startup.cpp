#include "app/startup.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "app/command_line.h"
#include "app/image_checks.h"
#include "app/image_digests.h"
#include "app/run_lock.h"
#include "app/settings_signature.h"
#include "platform/platform.h"
#include "record/history_listing.h"
#include "record/run_summary.h"
#include "settings/settings_names.h"
#include "settings/upgrade_plan.h"
#include "upgrade/inventory_run.h"
#include "upgrade/upgrade_preview.h"
#include "upgrade/upgrade_run.h"
#include "version.h"

namespace {

const uint32_t kNtPlatformId = 2;
const uint32_t kUsageWaitMilliseconds = 60000;  // a usage window closes by itself after a minute
// A window that shows a failure waits longer, so that whoever dropped the file can come back to
// it, but not for ever: an unattended desktop is not held open all day.
const uint32_t kFailureWaitMilliseconds = 600000;

const char* const kFileListLines[kImageKindCount] = {
    "USB:   %s \n",
    "MAIN:  %s \n",
    "DSP:   %s \n",
    "TABLE: %s \n",
};

// The banner; an inventory and a plan flash nothing, so they ask only that the printers stay on
// while the tool runs.
void PrintBanner(const UpgradePlan* plan) {
    PlatformPrint("ORVENTA QX40 Photo Printer Firmware Package Upgrade\n");
    if (plan->preview) {
        PlatformPrint(
            "qx40fwup %s - the plan of an upgrade: nothing is flashed; keep every printer "
            "switched on and connected while the tool runs.\n\n",
            QX40_VERSION);
        return;
    }
    if (plan->inventory) {
        PlatformPrint(
            "qx40fwup %s - keep every printer switched on and connected while the tool "
            "runs.\n\n",
            QX40_VERSION);
        return;
    }
    PlatformPrint(
        "qx40fwup %s - keep every printer switched on and connected until the upgrade has "
        "finished.\n\n",
        QX40_VERSION);
}

const char kRehearsalTitle[] = "REHEARSAL - SIMULATED printers, no real printer is touched";

// The printer library is bound before anything else is said, so that a rehearsal (any simulated
// printers, the kit's or not) says so at once, on the console and in the window's title; a
// library that cannot be bound is said where the run first needs it.
void BindLibrary(BoundLibrary* bound) {
    if (!BindPrinterLibrary(bound) || bound->rehearsal == kNoRehearsal) return;
    PlatformPrint("REHEARSAL: simulated printers; no real printer is touched.\n");
    if (bound->rehearsal == kRehearsalKitForgets) {
        PlatformPrint(
            "REHEARSAL: the kit's folder cannot be written; the simulated printers forget this "
            "run.\n");
    }
    PlatformSetConsoleTitle(kRehearsalTitle);
}

// The warnings about the settings' names, one line each.
void PrintSettingsWarnings(const UpgradePlan* plan) {
    for (int i = 0; i < plan->warnings.count; ++i) PlatformPrint("%s\n", plan->warnings.lines[i]);
    if (plan->warnings.more > 0) {
        PlatformPrint("Warning: %d more like these.\n", plan->warnings.more);
    }
}

void PrintFileList(const UpgradePlan* plan) {
    PlatformPrint("Lists the files used to upgrade the firmware.\n");
    for (int k = 0; k < kImageKindCount; ++k) {
        PlatformPrint(kFileListLines[k], PlanSlotConst(plan, static_cast<ImageKind>(k))->path);
    }
    PrintSettingsWarnings(plan);
}

// The start of the settings name: under the older families, the program's folder. Answers 0
// when the tool is to stop here.
int GetSettingsPrefix(const char* program, char (&settingsName)[kPathBufferSize]) {
    memset(settingsName, 0, sizeof settingsName);
    if (IsNtPlatform()) return 1;
    if (!GetDirectoryPart(settingsName, program)) {
        PlatformPrint("Error: The program's path is too long.\n");
        return 0;
    }
    PlatformPrint("PATH = %s\n", settingsName);
    return 1;
}

// Why a plan cannot be used, as its error line says it after "Error: ".
void DescribePlanLoad(int result, const UpgradePlan* plan, char* text, size_t size) {
    switch (result) {
        case kPlanSettingsPathTooLong:
            snprintf(text, size, "The settings file path does not fit in 259 characters.");
            return;
        case kPlanSettingsNotAFile:
            snprintf(text, size, "The settings file is not a regular file.");
            return;
        case kPlanSettingsCannotOpen:
            snprintf(text, size, "The settings file %s cannot be opened.", plan->settingsPath);
            return;
        case kPlanNoKnownSection:
            snprintf(text, size,
                     "The settings file %s has no section this tool reads; is it a settings file?",
                     plan->settingsPath);
            return;
        case kPlanReportPathTooLong:
            snprintf(text, size, "The report file path does not fit in 259 characters.");
            return;
        case kPlanHistoryPathTooLong:
            snprintf(text, size, "The history file path does not fit in 259 characters.");
            return;
        case kPlanPrinterNotASerial:
            snprintf(text, size, "The printer serial %s in [PRINTERS] is not a serial.",
                     plan->refused);
            return;
        case kPlanTooManyPrinters:
            snprintf(text, size, "The [PRINTERS] list names more than %d printers.",
                     kMaxChosenPrinters);
            return;
        case kPlanSkipWithoutVersion:
            snprintf(text, size, "SKIP_CURRENT in [VERSIONS] needs at least one expected version.");
            return;
        case kPlanNameNotKnown:
        case kPlanBadSwitch:
            snprintf(text, size, "%s", plan->refused);
            return;
        default:
            break;
    }
    if (result >= kPlanBadSha256 && result < kPlanBadSha256 + kImageKindCount) {
        snprintf(text, size, "The SHA-256 of the %s image in the settings is not 64 hex digits.",
                 kImageKinds[result - kPlanBadSha256].name);
    } else if (result >= kPlanBadVersion && result < kPlanBadVersion + kImageKindCount) {
        snprintf(text, size, "The expected %s version %s in [VERSIONS] is not of the form 03.02.",
                 kImageKinds[result - kPlanBadVersion].name, plan->refused);
    } else {
        snprintf(text, size, "The %s image path does not fit in 259 characters.",
                 ImageKindName(static_cast<ImageKind>(result - kPlanImagePathTooLong)));
    }
}

// Says why a plan cannot be used, on the console and in the report when the settings name one;
// answers 1 when it can be used.
int RefuseUnusablePlan(int result, const UpgradePlan* plan, RunRecord* record) {
    if (result == kPlanLoaded) return 1;
    char text[sizeof plan->refused + 128];  // the refused value and the line around it
    DescribePlanLoad(result, plan, text, sizeof text);
    PlatformPrint("Error: %s\n", text);
    StopAtStartup(record, plan, nullptr, text);
    return 0;
}

}  // namespace

void StopAtStartup(RunRecord* record, const UpgradePlan* plan, const BoundLibrary* bound,
                   const char* text) {
    RecordStartupFailure(record, plan, bound, text);
    PrintRunSummary(RecordedReport(record));
}

int IsNtPlatform(void) {
    uint32_t platformId = 0;
    if (PlatformGetVersion(&platformId) != 1) return 0;
    return platformId == kNtPlatformId ? 1 : 0;
}

int GetDirectoryPart(char (&destination)[kPathBufferSize], const char* source) {
    memset(destination, 0, sizeof destination);
    if (!PlatformJoinPath(destination, source, "", "")) return 0;
    for (size_t i = strlen(destination); i > 0 && destination[i - 1] != '\\'; --i) {
        destination[i - 1] = '\0';
    }
    return 1;
}

int AppendSettingsName(char (&settingsName)[kPathBufferSize], const char* argument) {
    return PlatformJoinPath(settingsName, settingsName, argument, "");
}

int32_t GetImageFileSize(const char* path) {
    if (strcmp(path, NO_IMAGE_PATH) == 0) return -1;
    // A pipe or device is never opened: it cannot be measured, and opening it may block.
    if (PlatformIsSpecialFile(path)) return -1;
    FILE* file = PlatformOpenFile(path, "rb");
    if (file == nullptr) {
        PlatformPrint("File Data Open Error \n ");
        return -2;
    }
    const int64_t length = PlatformOpenFileLength(file);
    fclose(file);
    if (length < 0 || length > INT32_MAX) return -1;
    return static_cast<int32_t>(length);
}

namespace {

// The arguments after the settings file are not read; a second file dropped on the icon must
// not pass for one that counts (an option typed there never gets this far). Each is warned of
// where the settings' own warnings are.
void WarnOfExtraArguments(const CommandLine* line, UpgradePlan* plan) {
    for (int i = 0; i < line->extraCount; ++i) {
        char text[kSettingsLineSize];
        snprintf(text, sizeof text, "Only the first settings file is read; %s is left alone.",
                 line->extra[i]);
        AddSettingsWarning(&plan->warnings, text);
    }
}

// Fills the plan from the settings file the command line names, or with the defaults when an
// inventory names none. Answers 0 after saying why the tool stops here.
int LoadSettings(const CommandLine* line, const char* program, UpgradePlan* plan,
                 RunRecord* record) {
    char settingsName[kPathBufferSize];
    if (!GetSettingsPrefix(program, settingsName)) return 0;
    const int inventory = line->command == kCommandInventory ? 1 : 0;
    if (line->settings == nullptr) {
        LoadDefaultPlan(plan, inventory);
        return 1;
    }
    if (!AppendSettingsName(settingsName, line->settings)) {
        PlatformPrint("Error: The settings file name is too long.\n");
        return 0;
    }
    std::string bytes;
    const int loaded = inventory ? LoadInventoryPlan(plan, settingsName, &bytes)
                                 : LoadUpgradePlan(plan, settingsName, &bytes);
    plan->preview = line->command == kCommandPlan ? 1 : 0;
    WarnOfExtraArguments(line, plan);
    return RefuseUnusablePlan(loaded, plan, record) && CheckSignatureAtStartup(plan, bytes, record);
}

// An upgrade, an inventory or a plan. The one plan of the process and the report of its run are
// filled here and handed down.
void RunSteps(const CommandLine* line, const char* program, UpgradePlan* plan, RunRecord* record,
              BoundLibrary* bound) {
    if (!LoadSettings(line, program, plan, record)) return;
    PlatformClearConsole();
    PrintBanner(plan);
    if (!HoldRunLock(plan, record)) return;
    BindLibrary(bound);
    if (plan->inventory) {
        PrintSettingsWarnings(plan);
        PrintSignedBy(plan);
        if (RecordRunStart(record, plan)) TakeInventory(plan, bound, record);
        return;
    }
    if (!CheckImagesAtStartup(plan, bound, record)) return;
    PrintFileList(plan);
    PrintSignedBy(plan);
    if (!RecordRunStart(record, plan)) return;
    if (plan->preview) {
        PreviewAllPrinters(plan, bound, record);
    } else {
        UpgradeAllPrinters(plan, bound, record);
    }
}

// Started with no argument: from a desktop, alone on a console of its own, the window would
// close before anyone could read a word, so it shows how to use the tool and waits. From a
// console or a script it ends at once, silently.
void ShowUsageIfAlone(const ConsoleFacts* facts) {
    if (!StartedAloneOnItsConsole(facts)) return;
    PrintUsage();
    PlatformPrint("\nPress Enter to close this window.\n");
    PlatformWaitForEnter(kUsageWaitMilliseconds);
}

// --history [SERIAL...]: each serial read as [PRINTERS] reads one, the printers listed together.
// Answers the exit status.
int ShowHistory(const CommandLine* line) {
    PlatformPrepareConsole();
    if (line->serialCount == 0) return PrintHistory(nullptr);
    PrinterChoice only;
    char item[kPathBufferSize];
    std::string serials;
    for (int i = 0; i < line->serialCount; ++i) {
        if (ParsePrinterChoice(line->serials[i], &only, item, sizeof item) != kChoiceRead ||
            only.count != 1) {
            PlatformPrint(
                "Error: The printer serial %s after --history is not a serial. Run qx40fwup "
                "--help for the usage.\n",
                line->serials[i]);
            return kUsageErrorStatus;
        }
        serials += std::string(i > 0 ? "," : "") + line->serials[i];
    }
    if (ParsePrinterChoice(serials.c_str(), &only, item, sizeof item) != kChoiceRead) {
        PlatformPrint(
            "Error: --history names more than %d printers. Run qx40fwup --help for the usage.\n",
            kMaxChosenPrinters);
        return kUsageErrorStatus;
    }
    return PrintHistory(&only);
}

// Started with a settings file alone on a console of its own, as a file dropped on the icon
// starts it, the window would close with a failure on it before anyone could read it: after a
// run that did not complete it waits for Enter. A run that completed closes at once, unless it
// named a printer that may be half-written (that warning is to be read too), and a caller that asks
// for an exit status is a script, which must not be kept waiting.
void HoldWindowAfterFailure(const ConsoleFacts* facts, const CommandLine* line,
                            const UpgradePlan* plan, const RunRecord* record) {
    if (!StartedAloneOnItsConsole(facts) || line->settings == nullptr || line->exitStatus ||
        plan->exitStatus ||
        (record->report.plan != nullptr && record->report.outcome == kRunCompleted &&
         !record->history.halfWrittenSaid)) {
        return;
    }
    // The run is over: an interrupt now only closes the window.
    PlatformSetInterruptNotice(nullptr);
    PlatformPrint("Press Enter to close this window.\n");
    PlatformWaitForEnter(kFailureWaitMilliseconds);
}

// Started alone on a console of its own, an interrupted run would close its window on the advice
// to keep the printer powered on: it waits for Enter, as after a failure, or for another Ctrl-C.
// A window that is being closed, a log-off, a shut-down and a script never wait.
void HoldWindowAfterInterrupt(const ConsoleFacts* facts, const CommandLine* line,
                              const UpgradePlan* plan) {
    if (!StartedAloneOnItsConsole(facts) || line->exitStatus || plan->exitStatus ||
        !PlatformInterruptTyped()) {
        return;
    }
    PlatformSetInterruptNotice(nullptr);
    PlatformPrint("Press Enter to close this window.\n");
    PlatformWaitForEnter(kFailureWaitMilliseconds);
}

// The exit status of a run that went as far as `report` tells: 0 unless one is asked for, then
// 0 for a run that completed and whose report, when one is asked for, was written, and 1 for any
// other: whoever asks for a status reads the report next.
int ExitStatusOf(const CommandLine* line, const UpgradePlan* plan, const RunRecord* record) {
    if (!line->exitStatus && !plan->exitStatus) return 0;
    return record->report.plan != nullptr && record->report.outcome == kRunCompleted &&
                   !record->report.writeFailed
               ? 0
               : 1;
}

}  // namespace

int StartedAloneOnItsConsole(const ConsoleFacts* facts) {
    return facts->processes == 1 && facts->inputIsConsole && facts->outputIsConsole ? 1 : 0;
}

int RunTool(int argc, char** argv) {
    // Before anything touches the console: clearing it starts a process that shares it.
    ConsoleFacts facts;
    PlatformGetConsoleFacts(&facts);
    CommandLine line;
    ReadCommandLine(argc, argv, &line);
    // Options that only print: no console cleared, no banner, no library.
    switch (line.command) {
        case kCommandNothing:
            ShowUsageIfAlone(&facts);
            return 0;
        case kCommandHelp:
            PrintUsage();
            return 0;
        case kCommandVersion:
            PlatformPrint("qx40fwup %s\n", QX40_VERSION);
            return 0;
        case kCommandUnknownOption:
            PlatformPrint("Error: Unknown option %s. Run qx40fwup --help for the usage.\n",
                          line.option);
            return kUsageErrorStatus;
        case kCommandOptionTooLate:
            PlatformPrint("Error: The option %s must come before the settings file: %s\n",
                          line.option, CommandLineInOrder(&line).c_str());
            return kUsageErrorStatus;
        case kCommandDigests:
            PlatformPrepareConsole();
            if (line.fileCount <= 0) {
                PlatformPrint(
                    "Error: --sha256 needs the files to hash. Run qx40fwup --help for the "
                    "usage.\n");
                return kUsageErrorStatus;
            }
            return PrintImageDigests(line.files, line.fileCount);
        case kCommandHistory:
            return ShowHistory(&line);
        case kCommandNoSettings:
            PlatformPrint("Error: No settings file is named. Run qx40fwup --help for the usage.\n");
            return kUsageErrorStatus;
        case kCommandListAndPlan:
            PlatformPrint(
                "Error: --list and --plan do not go together. Run qx40fwup --help for the "
                "usage.\n");
            return kUsageErrorStatus;
        default:
            break;
    }
    PlatformRestrictLibrarySearch();
    PlatformPrepareConsole();
    WatchInterrupts();
    // Zero-filled, as the plan and the report start out.
    UpgradePlan plan = {};
    RunRecord record = {};
    BoundLibrary bound = {};
    PlatformBeginFineTimer();
    RunSteps(&line, argc > 0 ? argv[0] : "", &plan, &record, &bound);
    PlatformEndFineTimer();
    UnbindPrinterLibrary(&bound);
    PlatformReleaseRunLock();
    PlatformRestoreConsoleTitle();
    // An interrupted program ends as such, whatever else was asked.
    if (PlatformInterrupted()) {
        HoldWindowAfterInterrupt(&facts, &line, &plan);
        PlatformExitInterrupted();
    }
    HoldWindowAfterFailure(&facts, &line, &plan, &record);
    if (PlatformInterrupted()) PlatformExitInterrupted();
    return ExitStatusOf(&line, &plan, &record);
}
