#include "record/history_listing.h"

#include <stdio.h>
#include <string.h>

#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "record/history_file.h"
#include "record/utc_time.h"
#include "steps/printer_listing.h"
#include "text/duration_text.h"
#include "text/text_join.h"

namespace {

// One image step as the history tells it, only what its line shows: from its pending record, the
// record of its end (if any), and the printer's next readout in the same run (if any).
struct StepLine {
    std::string time;  // the pending record's, UTC
    std::string serial;
    std::string kind;
    std::string before;
    bool rehearsal;       // a run of the rehearsal kit's simulated printers took it
    bool ended;           // a record of its end was read
    std::string result;   // then its kind of record
    int64_t duration;     // and its duration_ms, or -1
    bool after;           // a readout followed
    std::string version;  // then the version it showed of `kind`
};

// What the one reading keeps: the last kListedSteps steps of the printers asked for, numbered by
// their place among those, and what is needed to find the records that complete them.
struct Listing {
    const PrinterChoice* only;
    std::set<std::string> rehearsals;
    std::deque<StepLine> lines;  // the newest steps; lines[0] is step number `first`
    uint64_t first;
    std::map<std::string, uint64_t> byStep;  // a listed step's key, and its number
    std::map<std::string, std::vector<uint64_t>> awaitingReadout;  // by run and printer
};

// Leaves out the kind, unlike the step key, because one readout shows the versions of several
// kinds at once.
std::string PrinterKey(const JsonValue* record) {
    return JsonFieldText(record, "run") + " " + JsonFieldText(record, "serial_hex");
}

std::string Serial(const JsonValue* record) {
    PrinterSerial serial;
    if (!RecordSerial(record, &serial)) return "?";
    char text[kSerialLength + 1];
    SerialText(&serial, text);
    return text;
}

bool OfPrinter(const JsonValue* pending, const PrinterChoice* only) {
    if (only == nullptr) return true;
    PrinterSerial serial;
    return RecordSerial(pending, &serial) && ChosenIndex(only, &serial) >= 0;
}

// The listed step of `number`, or null once it is older than the newest kListedSteps.
StepLine* Listed(Listing* listing, uint64_t number) {
    if (number < listing->first) return nullptr;
    return &listing->lines[static_cast<size_t>(number - listing->first)];
}

// The oldest step leaves the listing, and what would complete it is no longer looked for.
void DropOldest(Listing* listing) {
    listing->lines.pop_front();
    ++listing->first;
    for (auto it = listing->byStep.begin(); it != listing->byStep.end();) {
        it = it->second < listing->first ? listing->byStep.erase(it) : std::next(it);
    }
    for (auto it = listing->awaitingReadout.begin(); it != listing->awaitingReadout.end();) {
        std::vector<uint64_t>& waiting = it->second;
        while (!waiting.empty() && waiting.front() < listing->first) waiting.erase(waiting.begin());
        it = waiting.empty() ? listing->awaitingReadout.erase(it) : std::next(it);
    }
}

void NotePending(Listing* listing, const JsonValue* record) {
    if (!OfPrinter(record, listing->only)) return;
    const uint64_t number = listing->first + listing->lines.size();
    StepLine line = StepLine();
    line.time = JsonFieldText(record, "time");
    line.serial = Serial(record);
    line.kind = JsonFieldText(record, "kind");
    line.before = JsonFieldText(record, "before");
    line.rehearsal = listing->rehearsals.count(JsonFieldText(record, "run")) > 0;
    line.duration = -1;
    listing->lines.push_back(line);
    listing->byStep[HistoryStepKey(record)] = number;
    listing->awaitingReadout[PrinterKey(record)].push_back(number);
    if (listing->lines.size() > kListedSteps) DropOldest(listing);
}

void NoteEnd(Listing* listing, const JsonValue* record, const std::string& what) {
    const auto found = listing->byStep.find(HistoryStepKey(record));
    if (found == listing->byStep.end()) return;
    StepLine* line = Listed(listing, found->second);
    if (line == nullptr || line->ended) return;
    line->ended = true;
    line->result = what;
    int64_t milliseconds = 0;
    if (JsonFieldWhole(record, "duration_ms", &milliseconds) && milliseconds >= 0) {
        line->duration = milliseconds;
    }
}

void NoteReadout(Listing* listing, const JsonValue* record) {
    const auto found = listing->awaitingReadout.find(PrinterKey(record));
    if (found == listing->awaitingReadout.end()) return;
    const JsonValue* versions = JsonField(record, "versions");
    for (uint64_t number : found->second) {
        StepLine* line = Listed(listing, number);
        if (line == nullptr) continue;
        line->after = true;
        line->version = JsonFieldText(versions, line->kind.c_str());
    }
    listing->awaitingReadout.erase(found);
}

void NoteListingRecord(const JsonValue* record, void* context) {
    Listing* listing = static_cast<Listing*>(context);
    const std::string what = JsonFieldText(record, "record");
    if (what == "run") {
        const std::string rehearsal = RehearsalRunOf(record);
        if (!rehearsal.empty()) listing->rehearsals.insert(rehearsal);
    } else if (what == "pending") {
        NotePending(listing, record);
    } else if (EndsHistoryStep(what)) {
        NoteEnd(listing, record, what);
    } else if (what == "versions") {
        NoteReadout(listing, record);
    }
}

// "03.01 -> 03.02": what the printer showed before its first image, when it was read, and after
// the step, when a readout followed; a step that did not end well shows only what was read.
std::string Versions(const StepLine& line) {
    const std::string before = line.before.empty() ? "?" : line.before;
    const bool done = line.ended && line.result == "done";
    if (line.version.empty()) return done ? before + " -> ?" : before + " ->";
    return before + " -> " + line.version;
}

// A step of the rehearsal kit's is marked so, never to be taken for a real printer's.
std::string Result(const StepLine& line) {
    const std::string result = line.ended ? line.result : "pending";
    return line.rehearsal ? result + " (rehearsal)" : result;
}

std::string Duration(const StepLine& line) {
    if (line.duration < 0) return "";
    return DurationText(static_cast<uint64_t>(line.duration));
}

// "[QX4A0117] and [QX4A0245]": the printers as they were given.
std::string ChosenPrinters(const PrinterChoice* only) {
    std::vector<std::string> printers;
    for (int i = 0; i < only->count; ++i)
        printers.push_back(std::string("[") + only->given[i] + "]");
    return JoinWords(printers, "and");
}

// The lines, columns aligned, two spaces apart, none ending in spaces.
void PrintColumns(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            if (row[c].size() > widths[c]) widths[c] = row[c].size();
        }
    }
    for (const auto& row : rows) {
        std::string text;
        for (size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            // With a column width of 5, "DSP" gets 5 - 3 + 2 = 4 spaces. An empty last cell leaves
            // this padding at the line's end, hence the stripping below.
            if (c + 1 < row.size()) text += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        PlatformPrint("%s\n", text.c_str());
    }
}

}  // namespace

int PrintHistory(const PrinterChoice* only) {
    char path[kPathBufferSize];
    char reason[256];
    if (!DefaultHistoryPath(path, reason, sizeof reason)) {
        PlatformPrint("Error: The history %s cannot be found: %s.\n", path, reason);
        return 1;
    }
    Listing listing = Listing();
    listing.only = only;
    HistoryShape shape;
    const HistoryRead read =
        ReadHistoryFile(path, NoteListingRecord, &listing, &shape, reason, sizeof reason);
    if (read == kHistoryUnreadable) {
        PlatformPrint("Error: The history %s cannot be read: %s.\n", path, reason);
        return 1;
    }
    if (shape.torn) {
        PlatformPrint("Warning: The history %s ends in a torn line; it is skipped.\n", path);
    }
    if (listing.lines.empty()) {
        if (only != nullptr && only->count == 1) {
            PlatformPrint("No image step of printer [%s] is recorded in the history %s.\n",
                          only->given[0], path);
        } else if (only != nullptr) {
            PlatformPrint("No image step of printers %s is recorded in the history %s.\n",
                          ChosenPrinters(only).c_str(), path);
        } else {
            PlatformPrint("No image step is recorded in the history %s.\n", path);
        }
        return 0;
    }
    std::vector<std::vector<std::string>> rows = {
        {"Date and time", "Serial", "Kind", "Versions", "Result", "Duration"}};
    for (const StepLine& line : listing.lines) {
        rows.push_back({LocalTimeOfUtc(line.time), line.serial, line.kind, Versions(line),
                        Result(line), Duration(line)});
    }
    PrintColumns(rows);
    return 0;
}
