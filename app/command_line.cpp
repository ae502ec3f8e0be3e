#include "command_line.h"

#include <string.h>

#include "platform.h"

ToolCommand ReadCommand(int argc, char** argv, const char** settingsArgument) {
    *settingsArgument = nullptr;
    if (argc <= 1) return kCommandNothing;
    const char* first = argv[1];
    if (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0 || strcmp(first, "/?") == 0) {
        return kCommandHelp;
    }
    if (strcmp(first, "--version") == 0) return kCommandVersion;
    if (strcmp(first, "--list") == 0) {
        if (argc > 2) *settingsArgument = argv[2];
        return kCommandInventory;
    }
    if (strncmp(first, "--", 2) == 0) return kCommandUnknownOption;
    *settingsArgument = first;
    return kCommandUpgrade;
}

void PrintUsage(void) {
    PlatformPrint(
        "Usage:\n"
        "  qx40fwup SETTINGS-FILE           upgrade the connected printers with the images the\n"
        "                                   settings file names\n"
        "  qx40fwup --list [SETTINGS-FILE]  show what every printer runs; flashes nothing\n"
        "  qx40fwup --help | --version\n"
        "\n"
        "SETTINGS-FILE is looked up in the working directory. Its sections and keys:\n"
        "  [USB] [MAIN] [DSP] [TABLE]\n"
        "      FILEPATH=image file (None: no image of that kind)\n"
        "      RESET=reset flag handed to the printer (not in [USB])\n"
        "      SHA256=the image's SHA-256, 64 hex digits: checked before any printer\n"
        "  [TIME]      USB_WAIT_TIME=ms after the USB image (30000)\n"
        "              DISP_WAIT_TIME=ms of the closing pause (1000)\n"
        "              WAIT_LIMIT=s a rewrite wait may take (0: no limit)\n"
        "  [REPORT]    FILEPATH=file for a JSON report of the run\n"
        "  [PRINTERS]  SERIALS=QX4A0117, hex:5158344130313137, ... (only these printers)\n"
        "  [VERSIONS]  USB=, MAIN=, DSP=, TABLE= the versions expected afterwards, as 03.02\n"
        "              SKIP_CURRENT=1: leave printers that already show them alone\n"
        "\n"
        "The exit status is 0 whenever the tool ran, failures included: read the console or\n"
        "the report. It is 2 for an unknown option, and that of an interrupted program after\n"
        "an interrupt (Ctrl-C).\n"
        "The whole documentation is README.md (Linux) or README.txt (Windows), beside the\n"
        "program in its release folder.\n");
}
