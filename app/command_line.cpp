#include "app/command_line.h"

#include <string.h>

#include <vector>

#include "platform/platform.h"

namespace {

// Asked of argv[1] alone: in "--list -h" the "-h" is taken as the settings file's name.
bool IsHelp(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0 ||
           strcmp(argument, "/?") == 0;
}

// --history and --sha256 read every argument after them.
bool TakesTheRest(const char* argument) {
    return strcmp(argument, "--history") == 0 || strcmp(argument, "--sha256") == 0;
}

// The options that are a command of their own, with no settings file.
bool StandsAlone(const char* argument) {
    return IsHelp(argument) || strcmp(argument, "--version") == 0 || TakesTheRest(argument);
}

// The options that go with a settings file.
bool GoesWithSettings(const char* argument) {
    return strcmp(argument, "--plan") == 0 || strcmp(argument, "--list") == 0 ||
           strcmp(argument, "--exit-status") == 0;
}

// The arguments after the settings file. An unknown option is refused as one before the file
// is; one of the tool's own makes the whole line a usage error, since leaving it out would run
// something else than was asked for (an upgrade for a plan). --list and --plan do not go together
// wherever they are typed. Answers false when every argument there is a plain one.
bool ReadAfterSettings(CommandLine* line, bool* inventory, bool* preview) {
    const char* tooLate = nullptr;
    for (int i = 0; i < line->extraCount; ++i) {
        const char* argument = line->extra[i];
        if (StandsAlone(argument)) {
            line->command = kCommandOptionTooLate;
            line->option = argument;
            return true;
        }
        if (GoesWithSettings(argument)) {
            if (tooLate == nullptr) tooLate = argument;
            if (strcmp(argument, "--list") == 0) *inventory = true;
            if (strcmp(argument, "--plan") == 0) *preview = true;
        } else if (strncmp(argument, "--", 2) == 0) {
            line->command = kCommandUnknownOption;
            line->option = argument;
            return true;
        }
    }
    if (tooLate == nullptr) return false;
    line->command = *inventory && *preview ? kCommandListAndPlan : kCommandOptionTooLate;
    line->option = tooLate;
    return true;
}

bool Holds(const std::vector<const char*>& words, const char* word) {
    for (const char* held : words) {
        if (strcmp(held, word) == 0) return true;
    }
    return false;
}

// The words of the line in order for an option that stands alone, the settings file left out
// but where the option reads files: --sha256 takes every file that was typed.
std::vector<const char*> WordsStandingAlone(const CommandLine* line) {
    std::vector<const char*> words = {line->option};
    if (!TakesTheRest(line->option)) return words;
    int at = 0;
    while (line->extra[at] != line->option) ++at;
    if (strcmp(line->option, "--sha256") == 0) {
        words.push_back(line->settings);
        for (int i = 0; i < at; ++i) {
            if (!GoesWithSettings(line->extra[i])) words.push_back(line->extra[i]);
        }
    }
    for (int i = at + 1; i < line->extraCount; ++i) words.push_back(line->extra[i]);
    return words;
}

// The options before the file as they were typed, those after it that they lack, then the
// settings file; a second file, which would only be left alone, is left out.
std::vector<const char*> WordsWithSettings(const CommandLine* line) {
    std::vector<const char*> words(line->arguments + 1, line->arguments + line->settingsIndex);
    for (int i = 0; i < line->extraCount; ++i) {
        if (GoesWithSettings(line->extra[i]) && !Holds(words, line->extra[i])) {
            words.push_back(line->extra[i]);
        }
    }
    words.push_back(line->settings);
    return words;
}

// An argument as it is typed again: in quotes when it holds a space or is empty.
std::string AsTyped(const char* argument) {
    if (*argument == '\0' || strpbrk(argument, " \t") != nullptr) {
        return std::string("\"") + argument + "\"";
    }
    return argument;
}

}  // namespace

void ReadCommandLine(int argc, char** argv, CommandLine* line) {
    *line = CommandLine{};
    line->arguments = argv;
    line->argumentCount = argc;
    if (argc <= 1) return;
    if (IsHelp(argv[1])) {
        line->command = kCommandHelp;
        return;
    }
    bool inventory = false;
    bool preview = false;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const char* option = argv[i];
        if (strcmp(option, "--exit-status") == 0) {
            line->exitStatus = 1;
        } else if (strcmp(option, "--list") == 0) {
            inventory = true;
        } else if (strcmp(option, "--plan") == 0) {
            preview = true;
        } else if (strcmp(option, "--help") == 0) {
            line->command = kCommandHelp;
            return;
        } else if (strcmp(option, "--version") == 0) {
            line->command = kCommandVersion;
            return;
        } else if (strcmp(option, "--history") == 0) {
            line->command = kCommandHistory;
            line->serials = argv + i + 1;
            line->serialCount = argc - i - 1;
            return;
        } else if (strcmp(option, "--sha256") == 0) {
            line->command = kCommandDigests;
            line->files = argv + i + 1;
            line->fileCount = argc - i - 1;
            return;
        } else {
            line->command = kCommandUnknownOption;
            line->option = option;
            return;
        }
    }
    line->settings = i < argc ? argv[i] : nullptr;
    line->settingsIndex = i < argc ? i : 0;
    if (i + 1 < argc) {
        line->extra = argv + i + 1;
        line->extraCount = argc - i - 1;
    }
    if (ReadAfterSettings(line, &inventory, &preview)) return;
    if (inventory && preview) {
        line->command = kCommandListAndPlan;
    } else if (inventory) {
        line->command = kCommandInventory;
    } else if (preview) {
        line->command = line->settings != nullptr ? kCommandPlan : kCommandNoSettings;
    } else {
        line->command = line->settings != nullptr ? kCommandUpgrade : kCommandNoSettings;
    }
}

std::string CommandLineInOrder(const CommandLine* line) {
    if (line->command != kCommandOptionTooLate) return "";
    const std::vector<const char*> words =
        StandsAlone(line->option) ? WordsStandingAlone(line) : WordsWithSettings(line);
    std::string text = "qx40fwup";
    for (const char* word : words) text += " " + AsTyped(word);
    return text;
}

void PrintUsage(void) {
    // Lines of at most 79 columns, few enough that the whole text stays on a console of 24 lines
    // of 80, also with the double-click's line to press Enter below it.
    PlatformPrint(
        "Usage:\n"
        "  qx40fwup [--exit-status] SETTINGS-FILE         upgrade the connected printers\n"
        "  qx40fwup [--exit-status] --list [SETTINGS-FILE]  what every printer runs\n"
        "  qx40fwup [--exit-status] --plan SETTINGS-FILE  what the upgrade would do\n"
        "  qx40fwup --history [SERIAL...]  the last 20 image steps on this computer\n"
        "  qx40fwup --sha256 FILE...       each file's SHA-256, for SHA256= and [IMAGES]\n"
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
