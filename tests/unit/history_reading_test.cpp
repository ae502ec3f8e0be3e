// The history read once, line by line: what each line of a file is taken for, a bound on what
// the reading holds whatever the file's size, and the trim's second pass, which copies the
// newest records into the temporary file a line at a time.
#include <gtest/gtest.h>

#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "record/history_file.h"
#include "record/run_history.h"
#include "settings/upgrade_plan.h"
#include "support/test_files.h"

namespace {

// The run name is "r" and the number, so EndRecord(7) is run r7 and a test can tell by name which
// records survived.
std::string EndRecord(int i) {
    return "{\"record\": \"end\", \"run\": \"r" + std::to_string(i) + "\"}";
}

// Shares its run, serial_hex and kind with Done(i, kind), so that the two make one finished step;
// without its Done the step stays open.
std::string Pending(int i, const char* kind) {
    return std::string("{\"record\": \"pending\", \"run\": \"r") + std::to_string(i) +
           "\", \"time\": \"2026-12-01T08:00:00.000Z\", \"serial_hex\": \"5158343231303031\", "
           "\"kind\": \"" +
           kind + "\"}";
}

std::string Done(int i, const char* kind) {
    return std::string("{\"record\": \"done\", \"run\": \"r") + std::to_string(i) +
           "\", \"serial_hex\": \"5158343231303031\", \"kind\": \"" + kind + "\"}";
}

// `lines` holds the run field of each record, not the text of the line.
struct Read {
    std::vector<std::string> lines;
    HistoryShape shape;
    HistoryRead result;
};

// `context` is the vector ReadAll hands over with this callback, so the cast holds only for that
// pairing.
void NoteLine(const JsonValue* record, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(JsonFieldText(record, "run"));
}

// The reason text is dropped. Look at `lines` and `shape` only once `result` is kHistoryRead; for
// a missing file only the result is checked.
Read ReadAll(const std::string& path) {
    Read read;
    char reason[256];
    read.result =
        ReadHistoryFile(path.c_str(), NoteLine, &read.lines, &read.shape, reason, sizeof reason);
    return read;
}

// `torn` says that the last line is no record, `lineOpen` that the file does not end in a line
// end. They differ for an empty last line: it is torn, yet the next record could start on a line
// of its own.
TEST(HistoryReading, EachLineIsARecordOrPassedOverAndTheLastTellsATornFile) {
    const std::string a = EndRecord(1);
    const std::string b = EndRecord(2);
    // The padding alone is as long as the bound, so the whole line exceeds it. It is well-formed
    // JSON, which leaves its length as the only ground for passing it over.
    const std::string overlong = "{\"record\": \"end\", \"run\": \"r3\", \"pad\": \"" +
                                 std::string(kHistoryLongestLine, 'x') + "\"}";
    // In the last case kHistoryChunk - 10 line ends come first, so a chunk read from the file's
    // start ends ten bytes into the record. The blank lines count as no records.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> runs;
        bool torn;
        bool lineOpen;
    } cases[] = {
        {"empty", "", {}, false, false},
        {"whole lines", a + "\n" + b + "\n", {"r1", "r2"}, false, false},
        {"a record without its line end is torn", a + "\n" + b, {"r1"}, true, true},
        {"a cut line at the end", a + "\n{\"record\": \"en", {"r1"}, true, true},
        {"a cut line in the middle is passed over",
         a + "\n{\"rec\n" + b + "\n",
         {"r1", "r2"},
         false,
         false},
        {"an empty last line", a + "\n\n", {"r1"}, true, false},
        {"a line longer than any record is none",
         a + "\n" + overlong + "\n" + b + "\n",
         {"r1", "r2"},
         false,
         false},
        {"nor at the end", a + "\n" + overlong + "\n", {"r1"}, true, false},
        {"a record padded past the bound is none either",
         a + "\n" + b + std::string(kHistoryLongestLine, ' ') + "\n",
         {"r1"},
         true,
         false},
        {"a line across the reader's chunks",
         std::string(kHistoryChunk - 10, '\n') + a + "\n",
         {"r1"},
         false,
         false},
    };
    const std::string path = MakeTestDir("history-reading") + "/history.jsonl";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.text);
        const Read read = ReadAll(path);
        ASSERT_EQ(read.result, kHistoryRead);
        EXPECT_EQ(read.lines, c.runs);
        EXPECT_EQ(read.shape.records, static_cast<int64_t>(c.runs.size()));
        EXPECT_EQ(read.shape.torn, c.torn);
        EXPECT_EQ(read.shape.lineOpen, c.lineOpen);
    }
    // A missing file has a result of its own; an empty one is read, with no records.
    EXPECT_EQ(ReadAll(path + ".none").result, kHistoryMissing);
}

// A full history, with a line of 200 KiB in it: the reading never holds more than a chunk of the
// file and one line, and a run keeps only the steps still open.
TEST(HistoryReading, AFullHistoryIsReadWithinItsBound) {
    const std::string path = MakeTestDir("history-bound") + "/history.jsonl";
    std::string text;
    // With 5000 rounds, the file has 5000 pending and 4997 done records: 9997, or
    // kHistoryMostRecords - 3.
    for (int i = 0; i < kHistoryMostRecords / 2; ++i) {
        text += Pending(i, "USB") + "\n";
        // Every step ends but the last three.
        if (i < kHistoryMostRecords / 2 - 3) text += Done(i, "USB") + "\n";
        if (i == 1000) text += "{\"pad\": \"" + std::string(200 << 10, 'x') + "\"}\n";
    }
    WriteFile(path, text);
    HistoryReader reader;
    char reason[256];
    ASSERT_EQ(OpenHistoryReader(path.c_str(), &reader, reason, sizeof reason), kHistoryRead);
    JsonValue record;
    std::string line;
    // Capacities are compared, not sizes, because they are the memory really held. The limit below
    // counts the longest line twice, as a string's capacity may exceed its length.
    size_t held = 0;
    while (NextHistoryRecord(&reader, &record, &line) == 1) {
        const size_t now = reader.chunk.capacity() + line.capacity();
        if (now > held) held = now;
    }
    // The full count also shows that the loop did not stop early at the long line.
    EXPECT_EQ(reader.records, kHistoryMostRecords - 3);
    CloseHistoryReader(&reader);
    EXPECT_LE(held, static_cast<size_t>(kHistoryChunk + 2 * kHistoryLongestLine));

    UpgradePlan plan = {};
    LoadDefaultPlan(&plan, 0);
    snprintf(plan.historyPath, sizeof plan.historyPath, "%s", path.c_str());
    static RunHistory history;
    // A static outlives the test, so a repeat in the same process would otherwise start with the
    // old contents.
    history = RunHistory();
    OpenRunHistory(&history, &plan);
    ASSERT_EQ(history.kept, 1);
    EXPECT_EQ(history.records, kHistoryMostRecords - 3);
    // Asserted, since the lines below index the entries. They stand in file order: r4997 first,
    // r4999 last.
    ASSERT_EQ(history.unfinishedCount, 3);
    EXPECT_STREQ(history.unfinished[0].run, "r4997");
    EXPECT_STREQ(history.unfinished[2].run, "r4999");
}

// The trim keeps the newest records in their order, copied line by line past a line that is no
// record, and the record that caused it follows them.
TEST(HistoryReading, TheTrimCopiesTheNewestRecordsLineByLine) {
    const std::string path = MakeTestDir("history-trim") + "/history.jsonl";
    std::string text;
    for (int i = 0; i < kHistoryMostRecords; ++i) {
        text += EndRecord(i) + "\n";
        // The broken line falls among the records that are kept, so the copy has to get past it.
        // It is not counted in `records` below.
        if (i == 5000) text += "{\"record\": \"en\n";
    }
    WriteFile(path, text);
    RunHistory history = RunHistory();
    snprintf(history.path, sizeof history.path, "%s", path.c_str());
    // The history is filled in by hand instead of opened; standing at the limit is what makes the
    // next append trim.
    history.records = kHistoryMostRecords;
    char reason[256] = "";
    ASSERT_EQ(AppendHistoryLine(&history, EndRecord(-1), reason, sizeof reason), 1) << reason;
    EXPECT_EQ(history.records, kHistoryKeptRecords + 1);
    const Read read = ReadAll(path);
    ASSERT_EQ(read.lines.size(), static_cast<size_t>(kHistoryKeptRecords + 1));
    // Of r0 to r9999 the newest 9000 stay, so r0 to r999 are gone and r1000 leads. The appended
    // r-1 comes after r9999, at index 9000.
    EXPECT_EQ(read.lines.front(), "r1000");
    EXPECT_EQ(read.lines[kHistoryKeptRecords - 1], "r9999");
    EXPECT_EQ(read.lines.back(), "r-1");
    EXPECT_FALSE(read.shape.torn);
    // ReadAll passes over a broken line, so only the raw text can show that it was not copied.
    EXPECT_EQ(ReadFile(path).find("{\"record\": \"en\n"), std::string::npos);
}

}  // namespace
