#include "record/run_history.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>

#include "platform/platform.h"
#include "record/history_file.h"
#include "record/serial_members.h"
#include "record/step_durations.h"
#include "record/utc_time.h"
#include "steps/printer_listing.h"
#include "text/json_line.h"
#include "version.h"

namespace {

RunHistory* Kept(RunHistory* history) {
    if (history == nullptr || history->plan == nullptr || !history->kept) return nullptr;
    return history;
}

// A warning of the history's: on the console at once, and kept for the report and the summary.
void SayWarning(RunHistory* history, const char* text) {
    PlatformPrint("Warning: %s\n", text);
    if (history->warningCount == kMaxHistoryWarnings) return;
    snprintf(history->warnings[history->warningCount++], kHistoryWarningSize, "%s", text);
}

void SayNotWritten(RunHistory* history, const char* reason) {
    char text[kHistoryWarningSize];
    snprintf(text, sizeof text, "the history %s could not be written: %s.", history->path, reason);
    SayWarning(history, text);
}

// Appends one record; the first that cannot be written is said, and the run goes on.
void Append(RunHistory* history, const std::string& line) {
    char reason[256];
    if (AppendHistoryLine(history, line, reason, sizeof reason) || history->writeFailed) return;
    history->writeFailed = 1;
    SayNotWritten(history, reason);
}

// The result is already a quoted JSON string, to be placed as it is.
std::string Now() {
    char time[32];
    UtcNowToTheMillisecond(time, sizeof time);
    return JsonQuoted(time);
}

// What every record of a step begins with: its kind of record, the run, the time, and (for the
// record of its start) the computer; then the printer and the kind.
std::string StepHead(const char* record, const char* run, const std::string& computer,
                     const PrinterSerial& serial, ImageKind kind) {
    // `computer` is either empty or a finished member with its leading comma. The object is left
    // open: the caller adds its own members and the closing brace.
    return std::string("{\"record\": ") + JsonQuoted(record) + ", \"run\": " + JsonQuoted(run) +
           ", \"time\": " + Now() + computer + ", " + SerialMembers(serial) +
           ", \"kind\": " + JsonQuoted(kImageKinds[kind].name);
}

// Answers -1 for a name that matches no kind, which a record read from the file may hold.
int KindNamed(const std::string& name) {
    for (int k = 0; k < kImageKindCount; ++k) {
        if (name == kImageKinds[k].name) return k;
    }
    return -1;
}

// The pending records of the file without a record of their end so far, in file order: only
// what is needed of each to name it, and none once its end is read.
struct OpenStep {
    UnfinishedStep step;
    bool named;  // its kind and serial can be told
};

struct OpenSteps {
    std::map<std::string, uint64_t> byKey;  // the key of the newest pending record of a step,
                                            // and its place in the file
    std::map<uint64_t, OpenStep> open;      // by place
    uint64_t seen;
};

void NoteStepRecord(const JsonValue* record, void* context) {
    OpenSteps* steps = static_cast<OpenSteps*>(context);
    const std::string what = JsonFieldText(record, "record");
    if (what != "pending" && !EndsHistoryStep(what)) return;
    const std::string key = HistoryStepKey(record);
    const auto found = steps->byKey.find(key);
    if (what != "pending") {
        if (found == steps->byKey.end()) return;
        steps->open.erase(found->second);
        steps->byKey.erase(found);
        return;
    }
    const uint64_t place = steps->seen++;
    steps->byKey[key] = place;
    OpenStep open = OpenStep();
    const int kind = KindNamed(JsonFieldText(record, "kind"));
    open.named = kind >= 0 && RecordSerial(record, &open.step.serial);
    open.step.kind = kind < 0 ? kImageUsb : static_cast<ImageKind>(kind);
    snprintf(open.step.run, sizeof open.step.run, "%s", JsonFieldText(record, "run").c_str());
    snprintf(open.step.time, sizeof open.step.time, "%s", JsonFieldText(record, "time").c_str());
    steps->open[place] = open;
}

// The newest kMaxUnfinishedSteps of the steps left open, those that cannot be named passed over.
void KeepUnfinishedSteps(const OpenSteps& steps, RunHistory* history) {
    size_t skip = steps.open.size() > static_cast<size_t>(kMaxUnfinishedSteps)
                      ? steps.open.size() - kMaxUnfinishedSteps
                      : 0;
    for (const auto& entry : steps.open) {
        if (skip > 0) {
            --skip;
            continue;
        }
        if (entry.second.named) history->unfinished[history->unfinishedCount++] = entry.second.step;
    }
}

// "20261218T140000Z-4242": the run's start, UTC, and the process, one of a kind on a computer.
void MakeRunId(RunHistory* history) {
    const time_t now = time(nullptr);
    const struct tm* utc = gmtime(&now);
    char stamp[24] = "";
    // Without a usable clock the id begins with "unknown" and still carries the process number.
    if (utc == nullptr || strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", utc) == 0) {
        snprintf(stamp, sizeof stamp, "unknown");
    }
    snprintf(history->run, sizeof history->run, "%s-%lu", stamp,
             static_cast<unsigned long>(PlatformProcessId()));
}

PrinterHistory* PrinterOf(RunHistory* history, const RunReport* report, uint16_t n) {
    if (Kept(history) == nullptr || report == nullptr || n >= report->reached ||
        n >= kMaxPrinters) {
        return nullptr;
    }
    return &history->printers[n];
}

// What a plan's one reading of the file keeps: the steps left open, and its estimates' times.
struct PlanReading {
    OpenSteps steps;
    DurationSearch durations;
};

void NotePlanRecord(const JsonValue* record, void* context) {
    PlanReading* reading = static_cast<PlanReading*>(context);
    NoteStepRecord(record, &reading->steps);
    NoteDurationRecord(record, &reading->durations);
}

// A plan flashes nothing: it adds nothing to what printers took, and says nothing of the file;
// it only names the printers that may be half-written, and tells how long their images take.
void ReadHistoryForPlan(RunHistory* history) {
    for (StepTimes& each : history->lastTimes) each = StepTimes{-1, -1};
    char reason[256];
    if (PlanHistoryPath(history->plan, history->path, reason, sizeof reason) <= 0) return;
    PlanReading reading = PlanReading();
    BeginDurationSearch(history->plan, &reading.durations);
    HistoryShape shape;
    const HistoryRead read =
        ReadHistoryFile(history->path, NotePlanRecord, &reading, &shape, reason, sizeof reason);
    if (read == kHistoryUnreadable) return;
    KeepUnfinishedSteps(reading.steps, history);
    if (read == kHistoryRead) DurationSearchTimes(&reading.durations, history->lastTimes);
}

bool SamePrinter(const UnfinishedStep& step, const PrinterSerial* serial) {
    return memcmp(step.serial.bytes, serial->bytes, kSerialLength) == 0;
}

// The history as far as the run read it, a plan's too; null before the run's start.
const RunHistory* Known(const RunHistory* history) {
    return history == nullptr || history->plan == nullptr ? nullptr : history;
}

// This run's step of `kind` on the printer ended done: every earlier run's step that it rewrote
// is closed, with the run that rewrote it.
void CloseUnfinishedSteps(RunHistory* history, const PrinterSerial& serial, ImageKind kind) {
    for (int i = 0; i < history->unfinishedCount; ++i) {
        UnfinishedStep* step = &history->unfinished[i];
        if (step->closed || step->kind != kind || !SamePrinter(*step, &serial)) continue;
        step->closed = 1;
        Append(history, StepHead("unfinished", step->run, "", step->serial, step->kind) +
                            ", \"seen_by\": " + JsonQuoted(history->run) + "}");
    }
}

}  // namespace

void OpenRunHistory(RunHistory* history, const UpgradePlan* plan) {
    if (history == nullptr || plan == nullptr) return;
    history->plan = plan;
    if (plan->preview) {
        ReadHistoryForPlan(history);
        return;
    }
    char reason[256];
    const int where = PlanHistoryPath(plan, history->path, reason, sizeof reason);
    if (where == 0) return;
    if (where < 0) {
        SayNotWritten(history, reason);
        return;
    }
    // Read once, line by line: only the steps still open are kept.
    OpenSteps steps = OpenSteps();
    HistoryShape shape;
    if (ReadHistoryFile(history->path, NoteStepRecord, &steps, &shape, reason, sizeof reason) ==
        kHistoryUnreadable) {
        SayNotWritten(history, reason);
        return;
    }
    history->kept = 1;
    MakeRunId(history);
    PlatformComputerName(history->computer, sizeof history->computer);
    history->records = shape.records;
    history->lineOpen = shape.lineOpen ? 1 : 0;
    if (shape.torn) {
        char text[kPathBufferSize + 128];
        snprintf(text, sizeof text, "The history %s ends in a torn line; it is skipped.",
                 history->path);
        SayWarning(history, text);
    }
    KeepUnfinishedSteps(steps, history);
}

void HistoryRunStart(RunHistory* history, int rehearsal) {
    if (Kept(history) == nullptr || history->started) return;
    history->started = 1;
    const UpgradePlan* plan = history->plan;
    // Its own place is made when missing; a place the settings name is theirs to make.
    if (plan->historyPath[0] == '\0') {
        char folder[kPathBufferSize];
        snprintf(folder, sizeof folder, "%s", history->path);
        char* last = strrchr(folder, PlatformPathSeparator());
        if (last != nullptr) *last = '\0';
        char reason[256];
        if (!PlatformMakeFolders(folder, reason, sizeof reason)) {
            history->writeFailed = 1;
            SayNotWritten(history, reason);
            return;
        }
    }
    Append(history,
           std::string("{\"record\": \"run\", \"run\": ") + JsonQuoted(history->run) +
               ", \"time\": " + Now() + ", \"computer\": " + JsonQuoted(history->computer) +
               ", \"mode\": " + (plan->inventory ? "\"inventory\"" : "\"upgrade\"") +
               ", \"version\": " + JsonQuoted(QX40_VERSION) + ", \"settings\": " +
               (plan->settingsPath[0] != '\0' ? JsonQuoted(plan->settingsPath) : "null") +
               (plan->signedBy[0] != '\0' ? ", \"signed_by\": " + JsonQuoted(plan->signedBy)
                                          : std::string()) +
               (rehearsal ? ", \"rehearsal\": true" : "") + "}");
}

void HistoryRunEnd(RunHistory* history, const char* outcome) {
    if (Kept(history) == nullptr || !history->started) return;
    Append(history, std::string("{\"record\": \"end\", \"run\": ") + JsonQuoted(history->run) +
                        ", \"time\": " + Now() + ", \"outcome\": " + JsonQuoted(outcome) + "}");
}

int HistoryUnfinishedSteps(RunHistory* history, const PrinterSerial* serial, int takesImages,
                           char* warning, size_t size) {
    const UnfinishedStep* newest = NewestUnfinishedStep(history, serial);
    if (newest == nullptr || newest->told) return 0;
    for (int i = 0; i < history->unfinishedCount; ++i) {
        UnfinishedStep* step = &history->unfinished[i];
        if (SamePrinter(*step, serial)) step->told = 1;
    }
    char text[kSerialLength + 1];
    SerialText(serial, text);
    snprintf(warning, size,
             "A run on %s stopped while printer [%s] was taking its %s image; it may be "
             "half-written. %s",
             LocalTimeOfUtc(newest->time).c_str(), text, kImageKinds[newest->kind].name,
             takesImages ? "It takes its images again." : "Run the upgrade again to rewrite it.");
    history->halfWrittenSaid = 1;
    return 1;
}

unsigned UnfinishedKinds(const RunHistory* run, const PrinterSerial* serial) {
    const RunHistory* history = Known(run);
    unsigned kinds = 0;
    for (int i = 0; history != nullptr && i < history->unfinishedCount; ++i) {
        const UnfinishedStep& step = history->unfinished[i];
        if (!step.closed && SamePrinter(step, serial)) kinds |= 1u << step.kind;
    }
    return kinds;
}

const UnfinishedStep* NewestUnfinishedStep(const RunHistory* run, const PrinterSerial* serial) {
    const RunHistory* history = Known(run);
    const UnfinishedStep* newest = nullptr;
    // They are kept in the file's order: the last one of the printer is its newest.
    for (int i = 0; history != nullptr && i < history->unfinishedCount; ++i) {
        const UnfinishedStep& step = history->unfinished[i];
        if (!step.closed && SamePrinter(step, serial)) newest = &step;
    }
    return newest;
}

void HistoryVersionsBefore(RunHistory* history, const RunReport* report, uint16_t n,
                           const uint8_t* record) {
    PrinterHistory* printer = PrinterOf(history, report, n);
    if (printer == nullptr) return;
    printer->hasBefore = 1;
    for (int k = 0; k < kImageKindCount; ++k) {
        ShownVersionText(record, k, printer->before[k]);
    }
}

void HistoryPendingStep(RunHistory* history, const RunReport* report, uint16_t n, ImageKind kind) {
    PrinterHistory* printer = PrinterOf(history, report, n);
    if (printer == nullptr) return;
    const UpgradePlan* plan = history->plan;
    const ImageSlot* slot = PlanSlotConst(plan, kind);
    char path[kPathBufferSize * 2];
    PlatformFullPath(slot->path, path, sizeof path);
    std::string image =
        "{\"path\": " + JsonQuoted(path) + ", \"size\": " + std::to_string(slot->size);
    if (slot->hasSha256) {
        char hex[kSha256HexLength + 1];
        Sha256ToHex(slot->sha256, hex);
        image += ", \"sha256\": " + JsonQuoted(hex);
    }
    const std::string before =
        printer->hasBefore ? JsonQuoted(printer->before[kind]) : std::string("null");
    char wanted[kVersionTextSize];
    VersionText(plan->versions.major[kind], plan->versions.minor[kind], wanted);
    const std::string expected =
        plan->versions.given[kind] ? JsonQuoted(wanted) : std::string("null");
    printer->pending = 1;
    printer->kind = kind;
    printer->startedAt = SteadyMilliseconds();
    printer->sentAt = -1;
    Append(history,
           StepHead("pending", history->run, ", \"computer\": " + JsonQuoted(history->computer),
                    report->printers[n].serial, kind) +
               ", \"image\": " + image + "}, \"before\": " + before +
               ", \"expected\": " + expected + "}");
}

void HistoryStepSent(RunHistory* history, const RunReport* report, uint16_t n) {
    PrinterHistory* printer = PrinterOf(history, report, n);
    if (printer != nullptr && printer->pending) printer->sentAt = SteadyMilliseconds();
}

void HistoryStepEnd(RunHistory* history, const RunReport* report, uint16_t n, StepResult result) {
    PrinterHistory* printer = PrinterOf(history, report, n);
    if (printer == nullptr || !printer->pending) return;
    printer->pending = 0;
    const PrinterReport& reported = report->printers[n];
    const char* what = result == kStepDone     ? "done"
                       : result == kStepFailed ? "failed"
                                               : "interrupted";
    std::string line = StepHead(what, history->run, "", reported.serial, printer->kind);
    if (result == kStepFailed) {
        if (reported.hasError && reported.errorHasCode) {
            line += ", \"code\": " + std::to_string(reported.errorCode);
        }
        line += ", \"text\": " + JsonQuoted(reported.hasError ? reported.errorText : "");
    }
    const int64_t took = SteadyMilliseconds() - printer->startedAt;
    line += ", \"duration_ms\": " + std::to_string(took > 0 ? took : 0);
    if (result == kStepDone && printer->sentAt >= 0) {
        const int64_t sent = printer->sentAt - printer->startedAt;
        line += ", \"sent_ms\": " + std::to_string(sent > 0 ? sent : 0);
    }
    Append(history, line + "}");
    if (result == kStepDone) CloseUnfinishedSteps(history, reported.serial, printer->kind);
}

void HistoryShownVersions(RunHistory* history, const RunReport* report, uint16_t n,
                          const uint8_t* record) {
    if (PrinterOf(history, report, n) == nullptr) return;
    std::string versions;
    for (int k = 0; k < kImageKindCount; ++k) {
        char version[kVersionTextSize];
        ShownVersionText(record, k, version);
        versions += std::string(k == 0 ? "" : ", ") + JsonQuoted(kImageKinds[k].name) + ": " +
                    JsonQuoted(version);
    }
    Append(history, std::string("{\"record\": \"versions\", \"run\": ") + JsonQuoted(history->run) +
                        ", \"time\": " + Now() + ", " + SerialMembers(report->printers[n].serial) +
                        ", \"versions\": {" + versions + "}}");
}
