// The fault sweep: for the two-printer, four-image upgrade, every library call of a clean run is
// made to fail in turn, in each of the ways that call can fail, and every run is checked against
// what the tool must do on that failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tool_runner.h"
#include "support/test_files.h"

namespace {

const char kSettings[] =
    "[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\nRESET=1\n[DSP]\nFILEPATH=dsp.fw\n"
    "[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=999\nDISP_WAIT_TIME=0\n";
const char kFleet[] = "[FLEET]\nCOUNT=2\nBUSY_COUNT=2\n";

enum GroupKind { kEnumeration, kSelection, kTransfer, kWait, kReadout };

// Where a call of the clean run stands.
struct CallPlace {
    std::string call;
    GroupKind group;
    size_t groupEnd;    // index of the group's PrnClose
    int statusInGroup;  // for status queries: 1, 2, 3, ... within its wait
    const char* kind;   // for a wait, the image it waits on
};

GroupKind KindOfGroup(const std::vector<std::string>& calls, size_t begin, size_t end) {
    GroupKind kind = kEnumeration;
    for (size_t i = begin; i <= end; ++i) {
        if (calls[i] == "PrnSelectByNumber") kind = kSelection;
        if (calls[i] == "PrnStartDownload") return kTransfer;
        if (calls[i] == "PrnGetStatus") return kWait;
        if (calls[i] == "PrnGetInfo") return kReadout;
    }
    return kind;
}

std::vector<CallPlace> PlaceCalls(const std::vector<std::string>& calls) {
    // Each printer's waits follow its MAIN, DSP and TABLE images.
    const char* const waited[] = {"MAIN", "DSP", "TABLE"};
    std::vector<CallPlace> places;
    size_t begin = 0;
    int waits = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] != "PrnClose") continue;
        const GroupKind kind = KindOfGroup(calls, begin, i);
        const char* image = kind == kWait ? waited[waits++ % 3] : "";
        int status = 0;
        for (size_t j = begin; j <= i; ++j) {
            places.push_back(
                CallPlace{calls[j], kind, i, calls[j] == "PrnGetStatus" ? ++status : 0, image});
        }
        begin = i + 1;
    }
    return places;
}

// One way to fail one call.
struct FaultForm {
    const char* keys;       // the fault's scenario keys besides OP and AT
    std::string errorLine;  // what the tool must print for it, or empty
};

std::vector<FaultForm> FormsOf(const CallPlace& place) {
    const std::string& c = place.call;
    if (c == "PrnOpen") return {{"CODE=1004", "Error: Cannot open the USB port(1004)\n"}};
    if (c == "PrnGetPrinterList") {
        // A fresh list without the printer: it is not found by its number.
        return {{"ACTION=COUNT\nVALUE=0",
                 place.group == kEnumeration
                     ? ""
                     : "Error: Printer with selected number is not found(1008)\n"}};
    }
    if (c == "PrnSelectByNumber") {
        return {{"ACTION=NUMBER\nVALUE=99\nCODE=1008",
                 "Error: Printer with selected number is not found(1008)\n"}};
    }
    if (c == "PrnSelectBySerial") {
        return {{"ACTION=SERIAL\nSERIAL=QX499999\nCODE=2000",
                 "Error: The printer cannot be recognized(2000)\n"},
                {"ACTION=NULL\nCODE=2600", "Error: USB communication error(2600)\n"}};
    }
    if (c == "PrnStartDownload") {
        return {{"CODE=3200", "Error: Failed to transferring to download start mode(3200)\n"}};
    }
    if (c == "PrnSendData") return {{"CODE=2600", "Error: USB communication error(2600)\n"}};
    if (c == "PrnGetInfo") return {{"", "PINFTAG_ENGID information acquisition failure.\n"}};
    if (c == "PrnGetStatus") {
        // Class Failed: said once it ends the wait.
        return {{"ACTION=STATUS\nVALUE=2000",
                 std::string("Error: The printer reported 2000 (The printer cannot be recognized) "
                             "while rewriting its ") +
                     place.kind + " firmware.\n"}};
    }
    return {{"CODE=3201", ""}};  // EndDownload and Close: their answers are not looked at
}

std::string Join(const std::vector<std::string>& calls, size_t begin, size_t end) {
    std::string text;
    for (size_t i = begin; i < end && i < calls.size(); ++i) text += calls[i] + " ";
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct SweepCase {
    size_t index;  // of the faulted call in the clean run
    FaultForm form;
};

class FaultSweep : public ::testing::Test {
protected:
    void SetUp() override {
        images_ = {{"usb.fw", ImageWithTrailer(10000, 1, "SWPUSB", "USB", "2026/12/01", 1, 1)},
                   {"main.fw", ImageWithTrailer(9000, 2, "SWPMAIN", "MAIN", "2026/12/02", 2, 2)},
                   {"dsp.fw", ImageWithTrailer(3000, 3, "SWPDSP", "DSP", "2026/12/03", 3, 3)},
                   {"table.fw", ImageWithTrailer(500, 4, "SWPTBL", "TABLE", "2026/12/04", 4, 4)}};
    }

    std::string Prepare(const std::string& name, const std::string& scenario) const {
        const std::string dir = MakeTestDir(name);
        WriteFile(dir + "/upgrade.ini", kSettings);
        WriteFile(dir + "/scenario.ini", scenario);
        for (const auto& image : images_) WriteBytes(dir + "/" + image.first, image.second);
        return dir;
    }

    // Runs one faulted upgrade; answers what it did wrong, or nothing.
    std::string Check(const SweepCase& c) const {
        const CallPlace& place = places_[c.index];
        std::ostringstream scenario;
        scenario << kFleet << "[FAULT1]\nOP=ANY\nAT=" << c.index + 1 << "\n" << c.form.keys << "\n";
        const std::string dir = Prepare("sweep", scenario.str());
        const ToolResult result = RunToolIn(dir, "upgrade.ini");
        std::vector<std::string> calls;
        std::string outOfOrder;
        for (const std::string& line : JournalLines(dir)) {
            // After a failed open or start the group's clean-up still ends download mode and
            // closes the library; the library refuses those calls, and nothing else may be.
            const bool cleanup = calls.size() > c.index &&
                                 (CallOf(line) == "PrnEndDownload" || CallOf(line) == "PrnClose");
            if (line.find("out of order") != std::string::npos && !cleanup) outOfOrder = line;
            calls.push_back(CallOf(line));
        }
        std::ostringstream problems;
        if (!result.exitedZero) problems << "exit status not 0; ";
        if (!result.err.empty()) problems << "standard error: " << result.err << "; ";
        if (!outOfOrder.empty()) problems << "a call out of order: " << outOfOrder << "; ";
        const std::string got = Join(calls, 0, calls.size());
        const std::string before = Join(cleanCalls_, 0, c.index + 1);
        const std::string& call = place.call;

        if (call == "PrnEndDownload" || call == "PrnClose" ||
            (call == "PrnGetStatus" && place.statusInGroup % 2 == 1)) {
            // Not looked at, or a Failed class at the first query of a cycle: the run goes on.
            if (call != "PrnGetStatus" &&
                (got != Join(cleanCalls_, 0, cleanCalls_.size()) || result.out != cleanOut_)) {
                problems << "the run did not go on unchanged: " << got << "\n"
                         << result.out << "; ";
            }
            if (Count(result.out, "Completed firmware upgrade.\n") != 2 ||
                Count(result.out, "Error") != 0) {
                problems << "not both printers completed without errors; ";
            }
        } else if (place.group == kReadout) {
            // The readout reports its failure, closes the library and the run goes on.
            const std::string expected =
                before + "PrnClose " + Join(cleanCalls_, place.groupEnd + 1, cleanCalls_.size());
            if (got != expected) problems << "calls " << got << " instead of " << expected << "; ";
            if (Count(result.out, c.form.errorLine) != 1) problems << "no readout error line; ";
            if (Count(result.out, "verifying the information") != 1) problems << "readouts; ";
        } else {
            // The run ends here: the group's clean-up, then nothing at all.
            const std::string cleanup =
                place.group == kTransfer ? "PrnEndDownload PrnClose " : "PrnClose ";
            if (got != before + cleanup) {
                problems << "calls " << got << " instead of " << before + cleanup << "; ";
            }
            std::string shown = result.out;
            if (!c.form.errorLine.empty()) {
                const std::string line = c.form.errorLine;
                if (shown.size() < line.size() ||
                    shown.substr(shown.size() - line.size()) != line) {
                    problems << "does not end with " << line;
                } else {
                    shown.resize(shown.size() - line.size());
                }
            }
            if (place.group == kEnumeration && call == "PrnGetPrinterList") {
                if (shown.find("(Number of printers connected = 0)") == std::string::npos) {
                    problems << "no printer count of 0; ";
                }
            } else if (cleanOut_.compare(0, shown.size(), shown) != 0) {
                problems << "output is not the clean run's up to the failure; ";
            }
            if (call == "PrnGetStatus" && shown.back() != '\r')
                problems << "waiting line not last; ";
        }
        const std::string text = problems.str();
        return text.empty() ? ""
                            : "call " + std::to_string(c.index + 1) + " (" + call + ", " +
                                  c.form.keys + "): " + text;
    }

    std::vector<std::pair<std::string, std::vector<uint8_t>>> images_;
    std::vector<std::string> cleanCalls_;
    std::vector<CallPlace> places_;
    std::string cleanOut_;
};

TEST_F(FaultSweep, EveryCallOfACleanRunFailedInTurn) {
    const std::string cleanDir = Prepare("sweep-clean", kFleet);
    const ToolResult clean = RunToolIn(cleanDir, "upgrade.ini");
    ASSERT_TRUE(clean.exitedZero);
    ASSERT_EQ(clean.err, "");
    ASSERT_EQ(Count(clean.out, "Completed firmware upgrade.\n"), 2u);
    cleanOut_ = clean.out;
    for (const std::string& line : JournalLines(cleanDir)) cleanCalls_.push_back(CallOf(line));
    places_ = PlaceCalls(cleanCalls_);
    ASSERT_EQ(places_.size(), cleanCalls_.size());

    std::vector<SweepCase> cases;
    for (size_t i = 0; i < places_.size(); ++i) {
        for (const FaultForm& form : FormsOf(places_[i])) cases.push_back(SweepCase{i, form});
    }
    std::vector<std::string> verdicts(cases.size());
    std::atomic<size_t> next{0};
    // Under Wine every run shares the prefix's one lock of the printers: one run at a time.
    const unsigned workers = IsTwinRun() ? 1u : std::max(8u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (size_t i = next++; i < cases.size(); i = next++) verdicts[i] = Check(cases[i]);
        });
    }
    for (std::thread& t : pool) t.join();

    size_t met = 0;
    for (const std::string& verdict : verdicts) {
        if (verdict.empty()) {
            ++met;
        } else {
            ADD_FAILURE() << verdict;
        }
    }
    std::cout << "Fault sweep: " << cases.size() << " faults injected over " << cleanCalls_.size()
              << " library calls, " << met << " runs met every check\n";
    EXPECT_EQ(met, cases.size());
}

}  // namespace
