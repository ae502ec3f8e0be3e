// The history file: JSON lines, one record each, appended as the runs go and kept within a bound;
// read back line by line, a torn last line (a power cut's) skipped.
#ifndef QX40_RECORD_HISTORY_FILE_H
#define QX40_RECORD_HISTORY_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "printerlib/printer_library.h"
#include "record/history_state.h"
#include "settings/upgrade_plan.h"
#include "text/json_line.h"

enum {
    kHistoryMostRecords = 10000,  // the file never holds more
    kHistoryKeptRecords = 9000,   // the newest kept when it would: room for the runs to come
};

// The history's place on this computer: history.jsonl in the folder qx40fwup of the state folder
// (PlatformStateFolder). Answers 0, with why in `reason`, when the environment names none;
// `path` then holds the place as the documentation names it.
int DefaultHistoryPath(char (&path)[kPathBufferSize], char* reason, size_t reasonSize);

// The file `plan` keeps its history in, as a full path: [REPORT] HISTORY, or the default place.
// Answers 1; 0 for none (HISTORY=None); -1 when the default place cannot be told, with why.
int PlanHistoryPath(const UpgradePlan* plan, char (&path)[kPathBufferSize], char* reason,
                    size_t reasonSize);

// The history file read line by line, one record at a time, so that a reader keeps only what it
// needs of a file of any size: never the whole file, and never more than one line of it.
typedef struct HistoryReader {
    FILE* file;
    std::vector<char> chunk;  // the file's bytes read ahead, kHistoryChunk at most
    size_t at;                // the first byte of `chunk` not yet taken
    int64_t records;          // the records read so far
    bool torn;                // at the end: the last line is cut short or no JSON object
    bool lineOpen;            // at the end: the file does not end with a line end
    bool failed;              // a read failed: the reader is at its end
} HistoryReader;

enum {
    kHistoryChunk = 1 << 16,
    // A line longer than any record the tool writes is no record: it is passed over unread, so
    // that no line costs more memory than this.
    kHistoryLongestLine = 1 << 16,
};

enum HistoryRead { kHistoryRead, kHistoryMissing, kHistoryUnreadable };

// Opens the file at `path` for OpenHistoryReader's caller to read with NextHistoryRecord. A file
// that is not there answers kHistoryMissing, one that cannot be read kHistoryUnreadable, with
// why in `reason`; only kHistoryRead leaves the reader open.
HistoryRead OpenHistoryReader(const char* path, HistoryReader* reader, char* reason,
                              size_t reasonSize);

// The file's next record, in file order: 1 with it in *record and its line as it stands in the
// file (without its line end) in *line; 0 at the end, when the reader's `torn` and `lineOpen`
// tell the file's last line; -1 when a read failed. Lines in the middle that are no record (a
// torn line an earlier run wrote after) are passed over.
int NextHistoryRecord(HistoryReader* reader, JsonValue* record, std::string* line);

// Closes the reader's file; a closed reader may be closed again.
void CloseHistoryReader(HistoryReader* reader);

// What a whole reading of the file found besides its records.
typedef struct HistoryShape {
    int64_t records;  // the complete records
    bool torn;        // the last line is cut short or no JSON object: skipped
    bool lineOpen;    // the file does not end with a line end
} HistoryShape;

// Each record of the file, in file order, as the reading comes to it.
typedef void (*HistoryVisit)(const JsonValue* record, void* context);

// Reads the file at `path` once, line by line, handing each record to `visit`. A file that is
// not there reads as kHistoryMissing, with no record; one that cannot be read (or fails in the
// middle) as kHistoryUnreadable, with why in `reason`.
HistoryRead ReadHistoryFile(const char* path, HistoryVisit visit, void* context,
                            HistoryShape* shape, char* reason, size_t reasonSize);

// The 8 bytes of a record's serial_hex; false when it has none of 16 hex digits.
bool RecordSerial(const JsonValue* record, PrinterSerial* serial);

// The run, the printer and the kind of an image step's record as one key, which a step's pending
// record and the record of its end share.
std::string HistoryStepKey(const JsonValue* record);

// Whether a record of kind `what` ends an image step: done, failed, interrupted, or unfinished
// (a later run's note that the step never ended).
bool EndsHistoryStep(const std::string& what);

// The id of the run a record of kind `run` opens when it is a rehearsal's (the rehearsal kit's
// simulated printers), else empty.
std::string RehearsalRunOf(const JsonValue* record);

// Appends one record (its line, without a line end) to the run's history, flushed to the disk,
// on a line of its own; a file that would pass kHistoryMostRecords is first rewritten whole with
// its newest kHistoryKeptRecords, copied a line at a time (the run's `records` tells how many to
// pass over). Answers 0, with why in `reason`, when it cannot be written.
int AppendHistoryLine(RunHistory* history, const std::string& line, char* reason,
                      size_t reasonSize);

#endif
