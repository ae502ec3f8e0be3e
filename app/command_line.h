// What the command line asks for. The one-argument interface stays as it always was: the first
// argument names the settings file; only a first argument that begins with "--" (and "-h", "/?")
// is read as an option.
#ifndef QX40_APP_COMMAND_LINE_H
#define QX40_APP_COMMAND_LINE_H

enum ToolCommand {
    kCommandNothing,        // no argument: the tool ends at once, silently
    kCommandUpgrade,        // qx40fwup SETTINGS-FILE
    kCommandInventory,      // qx40fwup --list [SETTINGS-FILE]
    kCommandHelp,           // --help, -h, /?
    kCommandVersion,        // --version
    kCommandUnknownOption,  // any other first argument that begins with "--"
};

// The command, with *settingsArgument set to the settings file's name as given (null when there
// is none).
ToolCommand ReadCommand(int argc, char** argv, const char** settingsArgument);

// The exit status of an unknown option, the one failure with a status of its own.
enum { kUnknownOptionStatus = 2 };

// Prints the short usage text.
void PrintUsage(void);

#endif
