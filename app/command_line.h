// What the command line asks for. The one-argument interface holds: the first
// argument that does not begin with "--" names the settings file. Only arguments that begin with
// "--" before it (and a first "-h" or "/?") are read as options. One of the tool's options typed
// after the file is refused, never left out: a plan asked for that way must not run an upgrade.
#ifndef QX40_APP_COMMAND_LINE_H
#define QX40_APP_COMMAND_LINE_H

#include <string>

enum ToolCommand {
    kCommandNothing,        // no argument: the tool ends at once, silently
    kCommandUpgrade,        // qx40fwup SETTINGS-FILE
    kCommandInventory,      // qx40fwup --list [SETTINGS-FILE]
    kCommandPlan,           // qx40fwup --plan SETTINGS-FILE: what the upgrade would do
    kCommandHelp,           // --help, -h, /?
    kCommandVersion,        // --version
    kCommandUnknownOption,  // any other argument before the settings file that begins with "--"
    kCommandNoSettings,     // options, but no settings file for an upgrade or a plan
    kCommandListAndPlan,    // --list and --plan together
    kCommandDigests,        // --sha256 FILE...: each file's SHA-256, for the settings
    kCommandHistory,        // --history [SERIAL...]: the last image steps on this computer
    kCommandOptionTooLate,  // one of the tool's options after the settings file
};

typedef struct CommandLine {
    ToolCommand command;
    const char* settings;  // the settings file's name as given, or null
    int exitStatus;        // --exit-status: 1 for a run that failed, 0 for one that completed
    const char* option;    // the option that is not known, or the one typed too late
    char** files;          // --sha256: the files, `fileCount` of them
    int fileCount;
    char** serials;  // --history: the printers it is limited to, as given, `serialCount` of them
    int serialCount;
    char** extra;  // the arguments after the settings file, `extraCount` of them: not read
    int extraCount;
    char** arguments;  // the whole command line, `argumentCount` arguments, the program's first
    int argumentCount;
    int settingsIndex;  // where the settings file is among `arguments` (0: there is none)
} CommandLine;

void ReadCommandLine(int argc, char** argv, CommandLine* line);

// For kCommandOptionTooLate: the line that asks for what `line` asked for, each option before
// the settings file ("qx40fwup --plan upgrade.ini"), an argument with a space in quotes.
std::string CommandLineInOrder(const CommandLine* line);

// The exit status of a call the tool cannot make sense of (an unknown option, no settings file
// after the options), the one failure with a status of its own whether or not one is asked for.
enum { kUsageErrorStatus = 2 };

// Prints the short usage text.
void PrintUsage(void);

#endif
