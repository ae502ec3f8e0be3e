// Expected console transcripts, put together from the tool's documented texts.
#ifndef QX40_TESTS_SUPPORT_TRANSCRIPT_H
#define QX40_TESTS_SUPPORT_TRANSCRIPT_H

#include <initializer_list>
#include <string>

namespace transcript {

enum Kind { kUsb, kMain, kDsp, kTable };

std::string Banner();
std::string InventoryBanner();  // an inventory's: it flashes nothing
std::string PlanBanner();       // a plan's (--plan): it flashes nothing either
std::string FileList(const std::string& usb, const std::string& main, const std::string& dsp,
                     const std::string& table);
std::string Counts(int printers);
// The same with the lines that the settings' printer list adds between the counts and the start.
std::string CountsWith(int printers, const std::string& missing);
std::string PrinterLine(int number, const std::string& serial);
std::string Announce(Kind kind, const std::string& path);
std::string Progress(std::initializer_list<long> totals);
std::string Finished(Kind kind);
std::string NotNamed(Kind kind);
std::string CountdownZero();        // a USB_WAIT_TIME under a second
std::string Wait(int cycles);       // the waiting lines of a wait that ends well
std::string WaitLines(int cycles);  // the same without the blank lines after it
std::string ErrorLine(const std::string& text, int code);
// What follows a size error: the image as the tool tried it (a full path), and why.
std::string Unreadable(Kind kind, const std::string& fullPath, const std::string& reason);
// A rewrite wait ended by a status of class Failed.
std::string FailedRewrite(int status, const std::string& text, Kind kind);
std::string Completed();

// What an interrupt prints: the notice at once (outside and during a transfer), then the stop.
std::string InterruptNotice();
std::string TransferInterruptNotice();
std::string Stopped();
std::string StillRewriting();

struct Block {
    std::string name, type, date, version;
};
std::string Readout(const Block& main, const Block& dsp, const Block& usb, const Block& table);
// The four blocks alone, as an inventory shows them.
std::string ProgramBlocks(const Block& main, const Block& dsp, const Block& usb,
                          const Block& table);

// The printer choice of the settings: a named printer the list lacks, and one not named.
std::string NotConnected(const std::string& serial);
std::string LeftAlone(int number, const std::string& serial);

// The history's warnings: an earlier run stopped in the middle of a printer's image (`when` its
// local date and time, "2026-12-18 14:02"; `takesImages` when this run sends the printer an image
// of that kind again), a torn last line, a history that cannot be written.
std::string UnfinishedStepWarning(const std::string& when, const std::string& serial,
                                  const std::string& kind, bool takesImages);
std::string TornHistoryWarning(const std::string& path);
std::string HistoryNotWritten(const std::string& path, const std::string& reason);

}  // namespace transcript

#endif
