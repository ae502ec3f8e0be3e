/*
 * Builds console texts as plain strings, one piece per function, to be joined with + in the order
 * the console shows them. The functions share no state, so a piece depends on its arguments alone,
 * and for the banners on QX40_VERSION too. Each piece brings its own line ends, all but Progress
 * and WaitLines closing with a newline; those two stop at a carriage return. Texts that differ by
 * image kind come from arrays indexed by Kind, whose entries must stay in the order kUsb, kMain,
 * kDsp, kTable.
 */
#include "support/transcript.h"

#include <stdio.h>

namespace transcript {

std::string Banner() {
    return std::string("ORVENTA QX40 Photo Printer Firmware Package Upgrade\n") + "qx40fwup " +
           QX40_VERSION +
           " - keep every printer switched on and connected until the upgrade has finished.\n\n";
}

std::string InventoryBanner() {
    return std::string("ORVENTA QX40 Photo Printer Firmware Package Upgrade\n") + "qx40fwup " +
           QX40_VERSION +
           " - keep every printer switched on and connected while the tool runs.\n\n";
}

std::string PlanBanner() {
    return std::string("ORVENTA QX40 Photo Printer Firmware Package Upgrade\n") + "qx40fwup " +
           QX40_VERSION +
           " - the plan of an upgrade: nothing is flashed; keep every printer switched on and "
           "connected while the tool runs.\n\n";
}

// The four paths have one type, so swapped arguments compile and show only in the text. A space
// stands between each path and its newline.
std::string FileList(const std::string& usb, const std::string& main, const std::string& dsp,
                     const std::string& table) {
    return "Lists the files used to upgrade the firmware.\n"
           "USB:   " +
           usb +
           " \n"
           "MAIN:  " +
           main +
           " \n"
           "DSP:   " +
           dsp +
           " \n"
           "TABLE: " +
           table + " \n";
}

std::string Counts(int printers) {
    return CountsWith(printers, "");
}

// `missing` goes in unchanged between the count and the start line, so it must end its own lines:
// CountsWith(2, NotConnected("A")) puts the error on a line of its own, and an empty text adds
// nothing.
std::string CountsWith(int printers, const std::string& missing) {
    const std::string n = std::to_string(printers);
    return "\nStart download.(Number of printers connected = " + n + ")\n" + "\nDetected " + n +
           " printer(s)\n" + missing + "Start downloading...\n";
}

std::string PrinterLine(int number, const std::string& serial) {
    return "\nNo" + std::to_string(number) + ".  Printer S/N = [" + serial + "] \n\n";
}

std::string Announce(Kind kind, const std::string& path) {
    const char* const names[] = {"USB", "MAIN", "DSP", "TABLE"};
    return std::string("Downloading ") + names[kind] + " file... [" + path + "]\n";
}

std::string Progress(std::initializer_list<long> totals) {
    std::string text;
    for (long total : totals) {
        // The number is padded to 12 columns, which makes 27 characters with the carriage return;
        // even the longest 64-bit long fits in 64 bytes.
        char line[64];
        snprintf(line, sizeof line, "Sent %12ld byte(s) \r", total);
        text += line;
    }
    return text;
}

std::string Finished(Kind kind) {
    // The padding differs by kind and belongs to the expected text: kDsp gives "Finished." and 49
    // spaces, 58 columns before the newline.
    const int spaces[] = {53, 50, 49, 51};
    return "Finished." + std::string(spaces[kind], ' ') + "\n";
}

std::string NotNamed(Kind kind) {
    const char* const lines[] = {"No usb downloadFile...\n", "No main downloadFile...\n",
                                 "No dsp downloadFile...\n", "No Table downloadFile...\n"};
    return lines[kind];
}

std::string CountdownZero() {
    return "Waiting for the printer to finish rewriting firmware.  Remaining 0 sec.  \r\n\n";
}

// One cycle is 53 characters of text and 21 spaces, 74 columns, then a carriage return, so on a
// console the next line overwrites it. Zero cycles give an empty string.
std::string WaitLines(int cycles) {
    std::string text;
    for (int i = 0; i < cycles; ++i) {
        text +=
            "Waiting for the printer to finish rewriting firmware." + std::string(21, ' ') + "\r";
    }
    return text;
}

// The two newlines come even with no cycles: the first leaves the overwritten line, the second
// makes the blank one.
std::string Wait(int cycles) {
    return WaitLines(cycles) + "\n\n";
}

// No space parts the text from its code: ErrorLine("x", 5) gives "Error: x(5)".
std::string ErrorLine(const std::string& text, int code) {
    return "Error: " + text + "(" + std::to_string(code) + ")\n";
}

namespace {

const char* const kKindNames[] = {"USB", "MAIN", "DSP", "TABLE"};

}  // namespace

// The full stop is added here, so `reason` comes without one.
std::string Unreadable(Kind kind, const std::string& fullPath, const std::string& reason) {
    return std::string("Error: The ") + kKindNames[kind] + " image " + fullPath +
           " cannot be read: " + reason + ".\n";
}

std::string FailedRewrite(int status, const std::string& text, Kind kind) {
    return "Error: The printer reported " + std::to_string(status) + " (" + text +
           ") while rewriting its " + kKindNames[kind] + " firmware.\n";
}

std::string Completed() {
    return "Completed firmware upgrade.\n";
}

// The leading newline keeps the notice off a line that ended in a bare carriage return, as those
// of Progress and WaitLines do.
std::string InterruptNotice() {
    return "\nInterrupted: the upgrade stops at the next safe point.\n";
}

std::string TransferInterruptNotice() {
    return "\nInterrupted: the image being sent is completed first. Do not unplug the printer.\n";
}

std::string Stopped() {
    return "The upgrade was stopped.\n";
}

std::string StillRewriting() {
    return "The printer may still be rewriting its firmware: keep it powered on until it has "
           "finished.\n";
}

namespace {

// Only the version line has a space before its newline.
std::string BlockLines(const Block& b) {
    return "Program Name  = " + b.name + "\n" + "Program Type  = " + b.type + "\n" +
           "Create Date   = " + b.date + "\n" + "Version       = " + b.version + " \n";
}

}  // namespace

// The order here is MAIN, DSP, USB, TABLE, not that of Kind or FileList; all four arguments are
// Blocks, so the compiler cannot catch a mix-up.
std::string ProgramBlocks(const Block& main, const Block& dsp, const Block& usb,
                          const Block& table) {
    return "----- MAIN -----\n" + BlockLines(main) + "\n----- DSP -----\n" + BlockLines(dsp) +
           "\n----- USB -----\n" + BlockLines(usb) + "\n----- TABLE -----\n" + BlockLines(table);
}

std::string Readout(const Block& main, const Block& dsp, const Block& usb, const Block& table) {
    return "verifying the information on the upgraded firmware.\n\n" +
           ProgramBlocks(main, dsp, usb, table);
}

std::string NotConnected(const std::string& serial) {
    return "Error: The printer S/N = [" + serial + "] named in the settings is not connected.\n";
}

std::string LeftAlone(int number, const std::string& serial) {
    return "\nNo" + std::to_string(number) + ".  Printer S/N = [" + serial +
           "] is not named in the settings; left as it is.\n";
}

std::string UnfinishedStepWarning(const std::string& when, const std::string& serial,
                                  const std::string& kind, bool takesImages) {
    return "Warning: A run on " + when + " stopped while printer [" + serial + "] was taking its " +
           kind + " image; it may be half-written. " +
           (takesImages ? "It takes its images again.\n"
                        : "Run the upgrade again to rewrite it.\n");
}

std::string TornHistoryWarning(const std::string& path) {
    return "Warning: The history " + path + " ends in a torn line; it is skipped.\n";
}

std::string HistoryNotWritten(const std::string& path, const std::string& reason) {
    return "Warning: the history " + path + " could not be written: " + reason + ".\n";
}

}  // namespace transcript
