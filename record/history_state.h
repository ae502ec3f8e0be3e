// What a run keeps of its history while it lasts: where the file is, what the file held of
// earlier runs that the run must still tell, and the step each printer is in. Part of the run's
// record (RunRecord), zero-filled as it is.
#ifndef QX40_RECORD_HISTORY_STATE_H
#define QX40_RECORD_HISTORY_STATE_H

#include <stdint.h>

#include "platform/platform.h"
#include "printerlib/image_kinds.h"
#include "printerlib/printer_library.h"
#include "record/step_durations.h"
#include "settings/upgrade_plan.h"

enum {
    kHistoryIdSize = 48,
    kComputerNameSize = 256,
    kMaxUnfinishedSteps = 64,  // the newest of an earlier run's steps that never ended
    kMaxHistoryWarnings = 4,
    kHistoryWarningSize = 2 * kPathBufferSize,
};

// A step of an earlier run that has a pending record and no record of its end: the run stopped
// while the printer took that image, as a power cut or a killed tool leaves it.
typedef struct UnfinishedStep {
    char run[kHistoryIdSize];
    char time[32];  // the pending record's, UTC
    PrinterSerial serial;
    ImageKind kind;
    int told;    // said by this run
    int closed;  // this run rewrote its kind on that printer: its unfinished record went out
} UnfinishedStep;

// One printer of the run: its image step under way, and what it showed before its first image.
typedef struct PrinterHistory {
    int pending;  // a pending record of `kind` waits for its end
    ImageKind kind;
    int64_t startedAt;  // SteadyMilliseconds() at the pending record
    int64_t sentAt;     // SteadyMilliseconds() when its image was sent whole; -1 until then
    int hasBefore;      // SKIP_CURRENT read the printer before its first image
    char before[kImageKindCount][kVersionTextSize];
} PrinterHistory;

typedef struct RunHistory {
    const UpgradePlan* plan;     // null until the run starts
    int kept;                    // the run keeps a history: HISTORY is not None
    char path[kPathBufferSize];  // the file, as a full path
    char run[kHistoryIdSize];    // this run's id: its start, UTC, and the process id
    char computer[kComputerNameSize];
    int64_t records;  // the complete records in the file
    int lineOpen;     // the file ends inside a line: the next record starts one of its own
    int writeFailed;  // a write failed, and was said
    int started;      // the run's first record went out: its last will follow
    UnfinishedStep unfinished[kMaxUnfinishedSteps];  // read even by a plan, which keeps none
    int unfinishedCount;
    int halfWrittenSaid;  // the run named a printer that may be half-written
    PrinterHistory printers[kMaxPrinters];
    // A plan's estimates: each kind's last times (see LastStepTimesOfKinds), read with the steps
    // that never ended.
    StepTimes lastTimes[kImageKindCount];
    // The warnings said on the console since the run's record last took them for its report.
    char warnings[kMaxHistoryWarnings][kHistoryWarningSize];
    int warningCount;
} RunHistory;

#endif
