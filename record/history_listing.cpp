#include "record/history_listing.h"

#include <stdio.h>
#include <string.h>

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

// One image step as the history tells it: its pending record, the record of its end (or none),
// and the printer's next readout in the same run (or none).
struct StepLine {
    const JsonValue* pending;
    const JsonValue* end;
    const JsonValue* after;
};

std::string PrinterKey(const JsonValue* record) {
    return JsonFieldText(record, "run") + " " + JsonFieldText(record, "serial_hex");
}

std::vector<StepLine> StepLines(const HistoryRecords& held) {
    std::vector<StepLine> lines;
    std::map<std::string, size_t> byStep;
    std::map<std::string, std::vector<size_t>> awaitingReadout;
    for (const JsonValue& record : held.records) {
        const std::string what = JsonFieldText(&record, "record");
        if (what == "pending") {
            byStep[HistoryStepKey(&record)] = lines.size();
            awaitingReadout[PrinterKey(&record)].push_back(lines.size());
            lines.push_back(StepLine{&record, nullptr, nullptr});
        } else if (EndsHistoryStep(what)) {
            const auto found = byStep.find(HistoryStepKey(&record));
            if (found != byStep.end() && lines[found->second].end == nullptr) {
                lines[found->second].end = &record;
            }
        } else if (what == "versions") {
            std::vector<size_t>& waiting = awaitingReadout[PrinterKey(&record)];
            for (size_t i : waiting) lines[i].after = &record;
            waiting.clear();
        }
    }
    return lines;
}

std::string Serial(const JsonValue* record) {
    PrinterSerial serial;
    if (!RecordSerial(record, &serial)) return "?";
    char text[kSerialLength + 1];
    SerialText(&serial, text);
    return text;
}

// "03.01 -> 03.02": what the printer showed before its first image, when it was read, and after
// the step, when a readout followed; a step that did not end well shows only what was read.
std::string Versions(const StepLine& line) {
    const std::string kind = JsonFieldText(line.pending, "kind");
    std::string before = JsonFieldText(line.pending, "before");
    std::string after = JsonFieldText(JsonField(line.after, "versions"), kind.c_str());
    const bool done = line.end != nullptr && JsonFieldText(line.end, "record") == "done";
    if (before.empty()) before = "?";
    if (after.empty()) return done ? before + " -> ?" : before + " ->";
    return before + " -> " + after;
}

// A step of the rehearsal kit's is marked so, never to be taken for a real printer's.
std::string Result(const StepLine& line, const std::set<std::string>& rehearsals) {
    const std::string result = line.end != nullptr ? JsonFieldText(line.end, "record") : "pending";
    return rehearsals.count(JsonFieldText(line.pending, "run")) > 0 ? result + " (rehearsal)"
                                                                    : result;
}

std::string Duration(const StepLine& line) {
    int64_t milliseconds = 0;
    if (line.end == nullptr || !JsonFieldWhole(line.end, "duration_ms", &milliseconds) ||
        milliseconds < 0) {
        return "";
    }
    return DurationText(static_cast<uint64_t>(milliseconds));
}

bool OfPrinter(const StepLine& line, const PrinterChoice* only) {
    if (only == nullptr) return true;
    PrinterSerial serial;
    return RecordSerial(line.pending, &serial) && ChosenIndex(only, &serial) >= 0;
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
    HistoryRecords held;
    const HistoryRead read = ReadHistoryFile(path, &held, reason, sizeof reason);
    if (read == kHistoryUnreadable) {
        PlatformPrint("Error: The history %s cannot be read: %s.\n", path, reason);
        return 1;
    }
    if (held.torn) {
        PlatformPrint("Warning: The history %s ends in a torn line; it is skipped.\n", path);
    }
    std::vector<StepLine> lines;
    for (const StepLine& line : StepLines(held)) {
        if (OfPrinter(line, only)) lines.push_back(line);
    }
    if (lines.empty()) {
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
    const std::set<std::string> rehearsals = RehearsalRuns(held);
    std::vector<std::vector<std::string>> rows = {
        {"Date and time", "Serial", "Kind", "Versions", "Result", "Duration"}};
    const size_t first = lines.size() > kListedSteps ? lines.size() - kListedSteps : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        const StepLine& line = lines[i];
        rows.push_back({LocalTimeOfUtc(JsonFieldText(line.pending, "time")), Serial(line.pending),
                        JsonFieldText(line.pending, "kind"), Versions(line),
                        Result(line, rehearsals), Duration(line)});
    }
    PrintColumns(rows);
    return 0;
}
