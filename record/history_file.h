// The history file: JSON lines, one record each, appended as the runs go and kept within a bound;
// read back whole, a torn last line (a power cut's) skipped.
#ifndef QX40_RECORD_HISTORY_FILE_H
#define QX40_RECORD_HISTORY_FILE_H

#include <stddef.h>
#include <stdint.h>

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

// The records of a history file, in file order.
typedef struct HistoryRecords {
    std::vector<JsonValue> records;
    std::vector<std::string> lines;  // each record's line, as it stands in the file
    bool torn;                       // the last line is cut short or no JSON object: skipped
    bool lineOpen;                   // the file does not end with a line end
} HistoryRecords;

enum HistoryRead { kHistoryRead, kHistoryMissing, kHistoryUnreadable };

// Reads the file at `path`. A file that is not there reads as kHistoryMissing, with no record;
// one that cannot be read as kHistoryUnreadable, with why in `reason`. Lines in the middle that
// are no record (a torn line an earlier run wrote after) are passed over.
HistoryRead ReadHistoryFile(const char* path, HistoryRecords* history, char* reason,
                            size_t reasonSize);

// The 8 bytes of a record's serial_hex; false when it has none of 16 hex digits.
bool RecordSerial(const JsonValue* record, PrinterSerial* serial);

// The run, the printer and the kind of an image step's record as one key, which a step's pending
// record and the record of its end share.
std::string HistoryStepKey(const JsonValue* record);

// Whether a record of kind `what` ends an image step: done, failed, interrupted, or unfinished
// (a later run's note that the step never ended).
bool EndsHistoryStep(const std::string& what);

// The ids of the runs of the rehearsal kit's simulated printers.
std::set<std::string> RehearsalRuns(const HistoryRecords& held);

// Appends one record (its line, without a line end) to the run's history, flushed to the disk,
// on a line of its own; a file that would pass kHistoryMostRecords is first rewritten whole with
// its newest kHistoryKeptRecords. Answers 0, with why in `reason`, when it cannot be written.
int AppendHistoryLine(RunHistory* history, const std::string& line, char* reason,
                      size_t reasonSize);

#endif
