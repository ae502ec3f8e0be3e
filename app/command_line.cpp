/*
 * Sorts the arguments into one CommandLine and holds the usage text. ReadCommandLine walks the
 * leading options once: some settle the command and return on the spot, while --exit-status,
 * --list and --plan only set flags, and the last two are weighed after the loop, once the settings
 * file is known. It prints nothing; a usage error comes back as a command value that RunTool turns
 * into a message and a status. The result points into argv, so argv must outlive it.
 */
#include "app/command_line.h"

#include <string.h>

#include "platform/platform.h"

namespace {

// Asked of argv[1] alone: in "--list -h" the "-h" is taken as the settings file's name.
bool IsHelp(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0 ||
           strcmp(argument, "/?") == 0;
}

}  // namespace

void ReadCommandLine(int argc, char** argv, CommandLine* line) {
    *line = CommandLine{kCommandNothing, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0};
    // Also covers an argc of 0, so argv[1] below is there to read.
    if (argc <= 1) return;
    if (IsHelp(argv[1])) {
        line->command = kCommandHelp;
        return;
    }
    bool inventory = false;
    bool preview = false;
    int i = 1;
    // Stops at the first argument without "--", leaving i on the settings file, or equal to argc
    // when there is none.
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const char* option = argv[i];
        if (strcmp(option, "--exit-status") == 0) {
            line->exitStatus = 1;
        } else if (strcmp(option, "--list") == 0) {
            inventory = true;
        } else if (strcmp(option, "--plan") == 0) {
            preview = true;
        } else if (strcmp(option, "--help") == 0) {
            // The first deciding option wins: "--help --bogus" gives help, "--bogus --help" an
            // unknown option.
            line->command = kCommandHelp;
            return;
        } else if (strcmp(option, "--version") == 0) {
            line->command = kCommandVersion;
            return;
        } else if (strcmp(option, "--history") == 0) {
            line->command = kCommandHistory;
            line->serial = i + 1 < argc ? argv[i + 1] : nullptr;
            return;
        } else if (strcmp(option, "--sha256") == 0) {
            line->command = kCommandDigests;
            line->files = argv + i + 1;
            // For "qx40fwup --sha256 a b", argc is 4 and i is 1, which leaves 2 files; with none
            // named the count is 0, which RunTool refuses.
            line->fileCount = argc - i - 1;
            return;
        } else {
            line->command = kCommandUnknownOption;
            line->option = option;
            return;
        }
    }
    line->settings = i < argc ? argv[i] : nullptr;
    if (i + 1 < argc) {
        line->extra = argv + i + 1;
        line->extraCount = argc - i - 1;
    }
    // Tested before the settings file, so the clash is reported whether or not one is named.
    if (inventory && preview) {
        line->command = kCommandListAndPlan;
    } else if (inventory) {
        // A null settings name is allowed here: LoadSettings then fills in the default plan.
        line->command = kCommandInventory;
    } else if (preview) {
        line->command = line->settings != nullptr ? kCommandPlan : kCommandNoSettings;
    } else {
        line->command = line->settings != nullptr ? kCommandUpgrade : kCommandNoSettings;
    }
}

void PrintUsage(void) {
    // Lines of at most 79 columns, few enough that the whole text stays on a console of 24 lines
    // of 80, also with the double-click's line to press Enter below it.
    PlatformPrint(
        "Usage:\n"
        "  qx40fwup [--exit-status] SETTINGS-FILE         upgrade the connected printers\n"
        "  qx40fwup [--exit-status] --list [SETTINGS-FILE]  what every printer runs\n"
        "  qx40fwup [--exit-status] --plan SETTINGS-FILE  what the upgrade would do\n"
        "  qx40fwup --history [SERIAL]  the last 20 image steps on this computer\n"
        "  qx40fwup --sha256 FILE...    each file's SHA-256, for SHA256= and [IMAGES]\n"
        "  qx40fwup --help | -h | /? | --version\n"
        "SETTINGS-FILE is looked up in the working directory. Its sections and keys:\n"
        "  [USB] [MAIN] [DSP] [TABLE]  FILEPATH=image file (None: no image of the kind)\n"
        "              RESET=reset flag (not in [USB]); SHA256=the image's SHA-256\n"
        "  [TIME]      USB_WAIT_TIME=ms after the USB image (30000); DISP_WAIT_TIME=ms\n"
        "              of the closing pause (1000); WAIT_LIMIT=s for a rewrite (0: none)\n"
        "  [REPORT]    FILEPATH=file for a JSON report; SUMMARY=1: a summary at the end\n"
        "              EXIT_STATUS=1: as --exit-status; HISTORY=the history's file\n"
        "  [PRINTERS]  SERIALS=QX4A0117, hex:5158344130313137 (only these); PARALLEL=1\n"
        "  [VERSIONS]  USB= MAIN= DSP= TABLE= the versions expected afterwards (03.02)\n"
        "              SKIP_CURRENT=1: leave printers that already show them alone\n"
        "              ALLOW_OLDER=1: install them on printers that run newer ones\n"
        "A name the tool does not know stops it, or is warned of.\n"
        "Exit status: 0 whenever the tool ran, failures included; with --exit-status 0\n"
        "for a run that completed, 1 for any other; 2 for a usage error; after Ctrl-C\n"
        "that of an interrupted program. All of it: README.md or README.txt beside it.\n");
}
