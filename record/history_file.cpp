/*
 * Locates, reads and appends to the run history, a text file with one JSON object per line. A read
 * takes in the whole file and splits it into two parallel lists, the parsed records and their raw
 * lines. An append normally writes one line; only when the record count would pass the bound does
 * it first read the file back and rewrite it with the newest lines. Appending relies on the record
 * count and the open-line mark in RunHistory, so both must match the file before the first append.
 */
#include "record/history_file.h"

#include <stdio.h>
#include <string.h>

#include "text/hex_digit.h"

namespace {

const char kHistoryFolder[] = "qx40fwup";
const char kHistoryFile[] = "history.jsonl";

bool ReadWhole(FILE* file, std::string* text) {
    char chunk[1 << 16];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;) text->append(chunk, got);
    // fread gives 0 at the end of the file and on an error alike; only ferror tells the two apart.
    return ferror(file) == 0;
}

// Splits the file into its records; the last line, when it is no record, is torn.
void SplitRecords(const std::string& text, HistoryRecords* history) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without its line end counts as torn even if it would parse as JSON.
        const bool whole = end != std::string::npos;
        if (!whole) end = text.size();
        const std::string line = text.substr(start, end - start);
        // With no line end found this lands one past the text's size, which ends the loop.
        start = end + 1;
        JsonValue record;
        const bool read = whole && ReadJsonObject(line, &record);
        if (read) {
            // Both lists grow together, so index i means the same record in each.
            history->records.push_back(std::move(record));
            history->lines.push_back(line);
        }
        // Past the file's end: this was its last line.
        if (start >= text.size()) history->torn = !read;
    }
    history->lineOpen = !text.empty() && text.back() != '\n';
}

// Rewrites the file whole with its newest records, so that the next append keeps it in bounds.
int TrimHistory(RunHistory* history, char* reason, size_t reasonSize) {
    HistoryRecords held;
    if (ReadHistoryFile(history->path, &held, reason, reasonSize) == kHistoryUnreadable) return 0;
    // The smaller of the two counts, so the subtraction below cannot wrap. With 10000 records
    // held, 9000 are kept and the loop starts at index 1000, dropping the oldest 1000.
    const size_t kept = held.lines.size() < static_cast<size_t>(kHistoryKeptRecords)
                            ? held.lines.size()
                            : static_cast<size_t>(kHistoryKeptRecords);
    std::string text;
    for (size_t i = held.lines.size() - kept; i < held.lines.size(); ++i) {
        text += held.lines[i] + "\n";
    }
    char why[160];
    if (!PlatformWriteFileWhole(history->path, text.data(), text.size(), why, sizeof why)) {
        snprintf(reason, reasonSize, "it cannot be rewritten to keep it within %d records: %s",
                 kHistoryMostRecords, why);
        return 0;
    }
    // Every rewritten line ends with a line end, so the next append needs no extra one.
    history->records = static_cast<int64_t>(kept);
    history->lineOpen = 0;
    return 1;
}

}  // namespace

int DefaultHistoryPath(char (&path)[kPathBufferSize], char* reason, size_t reasonSize) {
    char folder[kPathBufferSize];
    const char separator[2] = {PlatformPathSeparator(), '\0'};
    if (!PlatformStateFolder(folder, sizeof folder, reason, reasonSize)) {
        // The place is spelled for a message only, unexpanded, such as
        // ~/.local/state/qx40fwup/history.jsonl; a failed answer's path is not one to open.
        const char* place = separator[0] == '\\' ? "%ProgramData%" : "~/.local/state";
        snprintf(path, sizeof path, "%s%s%s%s%s", place, separator, kHistoryFolder, separator,
                 kHistoryFile);
        return 0;
    }
    const size_t length = strlen(folder);
    // A root folder such as / already ends in a separator, and a second one must not follow.
    const bool ends = length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\');
    char inner[64];
    snprintf(inner, sizeof inner, "%s%s%s", kHistoryFolder, separator, kHistoryFile);
    if (!PlatformJoinPath(path, folder, ends ? "" : separator, inner)) {
        snprintf(path, sizeof path, "%s", folder);
        snprintf(reason, reasonSize, "its path does not fit in 259 characters");
        return 0;
    }
    return 1;
}

int PlanHistoryPath(const UpgradePlan* plan, char (&path)[kPathBufferSize], char* reason,
                    size_t reasonSize) {
    if (strcmp(plan->historyPath, NO_IMAGE_PATH) == 0) return 0;
    if (plan->historyPath[0] == '\0') {
        // The default's 0 means failure, but here 0 means that no history is wanted, so failure
        // becomes -1.
        return DefaultHistoryPath(path, reason, reasonSize) ? 1 : -1;
    }
    PlatformFullPath(plan->historyPath, path, sizeof path);
    return 1;
}

HistoryRead ReadHistoryFile(const char* path, HistoryRecords* history, char* reason,
                            size_t reasonSize) {
    *history = HistoryRecords();
    // A folder opens on some systems, and a pipe may block: neither is read.
    if (PlatformIsSpecialFile(path)) {
        PlatformDescribeUnreadable(path, reason, reasonSize);
        return kHistoryUnreadable;
    }
    FILE* file = PlatformOpenFile(path, "rb");
    if (file == nullptr) {
        PlatformDescribeUnreadable(path, reason, reasonSize);
        // The reason's exact wording decides the answer: if that text changed, a history not yet
        // created would read as unreadable.
        return strcmp(reason, "not found") == 0 ? kHistoryMissing : kHistoryUnreadable;
    }
    std::string text;
    const bool read = ReadWhole(file, &text);
    fclose(file);
    if (!read) {
        snprintf(reason, reasonSize, "a read failed");
        return kHistoryUnreadable;
    }
    SplitRecords(text, history);
    return kHistoryRead;
}

// Two digits make a byte, high digit first: "41" gives 4 * 16 + 1 = 65. On false, some bytes may
// already be overwritten.
bool RecordSerial(const JsonValue* record, PrinterSerial* serial) {
    const std::string hex = JsonFieldText(record, "serial_hex");
    if (hex.size() != 2 * static_cast<size_t>(kSerialLength)) return false;
    for (int i = 0; i < kSerialLength; ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        serial->bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// Two steps of the same kind on the same printer within one run share a key, so a reader must pair
// them by file order.
std::string HistoryStepKey(const JsonValue* record) {
    return JsonFieldText(record, "run") + " " + JsonFieldText(record, "serial_hex") + " " +
           JsonFieldText(record, "kind");
}

bool EndsHistoryStep(const std::string& what) {
    return what == "done" || what == "failed" || what == "interrupted" || what == "unfinished";
}

std::set<std::string> RehearsalRuns(const HistoryRecords& held) {
    std::set<std::string> runs;
    for (const JsonValue& record : held.records) {
        const JsonValue* rehearsal = JsonField(&record, "rehearsal");
        if (JsonFieldText(&record, "record") == "run" && rehearsal != nullptr &&
            rehearsal->text == "true") {
            runs.insert(JsonFieldText(&record, "run"));
        }
    }
    return runs;
}

int AppendHistoryLine(RunHistory* history, const std::string& line, char* reason,
                      size_t reasonSize) {
    // The trim comes before the write: at 10000 records the file shrinks to 9000 and then grows to
    // 9001. If it fails, nothing is appended and the bound holds.
    if (history->records + 1 > kHistoryMostRecords && !TrimHistory(history, reason, reasonSize)) {
        return 0;
    }
    // The leading line end closes a torn line, so the new record is not glued to the fragment and
    // lost with it.
    const std::string text = (history->lineOpen ? "\n" : "") + line + "\n";
    if (!PlatformAppendFile(history->path, text.data(), text.size(), reason, reasonSize)) return 0;
    history->lineOpen = 0;
    ++history->records;
    return 1;
}
