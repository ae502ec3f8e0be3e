#include "record/history_file.h"

#include <stdio.h>
#include <string.h>

#include "text/hex_digit.h"

namespace {

const char kHistoryFolder[] = "qx40fwup";
const char kHistoryFile[] = "history.jsonl";

// Refills the reader's chunk from the file; false at the end or after a failed read.
bool Refill(HistoryReader* reader) {
    reader->chunk.resize(kHistoryChunk);
    const size_t got = fread(reader->chunk.data(), 1, reader->chunk.size(), reader->file);
    reader->chunk.resize(got);
    reader->at = 0;
    if (got == 0 && ferror(reader->file) != 0) reader->failed = true;
    return got > 0;
}

// Takes the file's next line into `line` (a line too long to be a record is cut at the
// longest, and *overlong set). Answers 0 at the end of the file, 1 with a line that ends in a
// line end, 2 with the file's last line that does not.
int NextLine(HistoryReader* reader, std::string* line, bool* overlong) {
    line->clear();
    *overlong = false;
    bool any = false;
    for (;;) {
        if (reader->at >= reader->chunk.size() && !Refill(reader)) {
            if (any) reader->lineOpen = true;
            return any ? 2 : 0;
        }
        any = true;
        const char* from = reader->chunk.data() + reader->at;
        const size_t left = reader->chunk.size() - reader->at;
        const char* end = static_cast<const char*>(memchr(from, '\n', left));
        const size_t length = end != nullptr ? static_cast<size_t>(end - from) : left;
        const size_t room = kHistoryLongestLine - line->size();
        if (length > room) *overlong = true;
        line->append(from, length < room ? length : room);
        reader->at += length + (end != nullptr ? 1 : 0);
        if (end != nullptr) return 1;
    }
}

}  // namespace

HistoryRead OpenHistoryReader(const char* path, HistoryReader* reader, char* reason,
                              size_t reasonSize) {
    *reader = HistoryReader();
    // A folder opens on some systems, and a pipe may block: neither is read.
    if (PlatformIsSpecialFile(path)) {
        PlatformDescribeUnreadable(path, reason, reasonSize);
        return kHistoryUnreadable;
    }
    reader->file = PlatformOpenFile(path, "rb");
    if (reader->file == nullptr) {
        PlatformDescribeUnreadable(path, reason, reasonSize);
        return strcmp(reason, "not found") == 0 ? kHistoryMissing : kHistoryUnreadable;
    }
    return kHistoryRead;
}

int NextHistoryRecord(HistoryReader* reader, JsonValue* record, std::string* line) {
    if (reader->file == nullptr) return 0;
    for (;;) {
        bool overlong = false;
        const int taken = NextLine(reader, line, &overlong);
        if (reader->failed) return -1;
        if (taken == 0) return 0;
        *record = JsonValue();
        const bool read = taken == 1 && !overlong && ReadJsonObject(*line, record);
        // Only the file's last line tells whether the file is torn.
        reader->torn = !read;
        if (read) {
            ++reader->records;
            return 1;
        }
    }
}

void CloseHistoryReader(HistoryReader* reader) {
    if (reader->file != nullptr) fclose(reader->file);
    reader->file = nullptr;
    reader->chunk = std::vector<char>();
}

HistoryRead ReadHistoryFile(const char* path, HistoryVisit visit, void* context,
                            HistoryShape* shape, char* reason, size_t reasonSize) {
    *shape = HistoryShape();
    HistoryReader reader;
    const HistoryRead opened = OpenHistoryReader(path, &reader, reason, reasonSize);
    if (opened != kHistoryRead) return opened;
    JsonValue record;
    std::string line;
    int next = 0;
    while ((next = NextHistoryRecord(&reader, &record, &line)) == 1) visit(&record, context);
    CloseHistoryReader(&reader);
    if (next < 0) {
        snprintf(reason, reasonSize, "a read failed");
        return kHistoryUnreadable;
    }
    shape->records = reader.records;
    shape->torn = reader.torn;
    shape->lineOpen = reader.lineOpen;
    return kHistoryRead;
}

namespace {

// The trim's second pass: the newest records of the file, a line at a time, each with its line
// end, after the first `skipped`.
struct TrimCopy {
    HistoryReader reader;
    int64_t skipped;
    int64_t copied;
    JsonValue record;
    std::string line;
};

int NextKeptLine(void* context, const char** bytes, size_t* size) {
    TrimCopy* copy = static_cast<TrimCopy*>(context);
    for (;;) {
        const int next = NextHistoryRecord(&copy->reader, &copy->record, &copy->line);
        if (next <= 0) {
            // Closed before the temporary file takes its place: Windows replaces no file held
            // open.
            CloseHistoryReader(&copy->reader);
            return next;
        }
        if (copy->reader.records <= copy->skipped) continue;
        copy->line += '\n';
        ++copy->copied;
        *bytes = copy->line.data();
        *size = copy->line.size();
        return 1;
    }
}

// Rewrites the file with its newest records, copied line by line into its temporary file, so that
// the next append keeps it in bounds.
int TrimHistory(RunHistory* history, char* reason, size_t reasonSize) {
    TrimCopy copy;
    // A file gone since is rewritten empty: it held nothing to keep.
    if (OpenHistoryReader(history->path, &copy.reader, reason, reasonSize) == kHistoryUnreadable) {
        return 0;
    }
    const int64_t most = kHistoryKeptRecords;
    const int64_t kept = history->records < most ? history->records : most;
    copy.skipped = history->records - kept;
    copy.copied = 0;
    char why[160] = "a read failed";
    const int written =
        PlatformWriteFilePieces(history->path, NextKeptLine, &copy, why, sizeof why);
    CloseHistoryReader(&copy.reader);
    if (!written) {
        snprintf(reason, reasonSize, "it cannot be rewritten to keep it within %d records: %s",
                 kHistoryMostRecords, why);
        return 0;
    }
    history->records = copy.copied;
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

std::string RehearsalRunOf(const JsonValue* record) {
    const JsonValue* rehearsal = JsonField(record, "rehearsal");
    if (JsonFieldText(record, "record") != "run" || rehearsal == nullptr ||
        rehearsal->text != "true") {
        return "";
    }
    return JsonFieldText(record, "run");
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
