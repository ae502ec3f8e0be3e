#include "record/run_history.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>

#include "platform/platform.h"
#include "record/history_file.h"
#include "record/utc_time.h"
#include "steps/printer_listing.h"
#include "text/json_line.h"
#include "version.h"

namespace {

RunHistory* Kept(RunReport* report) {
    if (report == nullptr || report->plan == nullptr || !report->history.kept) return nullptr;
    return &report->history;
}

// A warning of the history's: on the console at once, and in the report and the summary.
void SayWarning(RunReport* report, const char* text) {
    PlatformPrint("Warning: %s\n", text);
    RecordRunWarning(report, text);
}

void SayNotWritten(RunReport* report, const char* reason) {
    char text[kRunWarningSize];
    snprintf(text, sizeof text, "the history %s could not be written: %s.", report->history.path,
             reason);
    SayWarning(report, text);
}

// Appends one record; the first that cannot be written is said, and the run goes on.
void Append(RunReport* report, const std::string& line) {
    RunHistory* history = &report->history;
    char reason[256];
    if (AppendHistoryLine(history, line, reason, sizeof reason) || history->writeFailed) return;
    history->writeFailed = 1;
    SayNotWritten(report, reason);
}

std::string Now() {
    char time[32];
    UtcNowToTheMillisecond(time, sizeof time);
    return JsonQuoted(time);
}

// What every record of a step begins with: its kind of record, the run, the time, and (for the
// record of its start) the computer; then the printer and the kind.
std::string StepHead(const char* record, const char* run, const std::string& computer,
                     const PrinterSerial& serial, ImageKind kind) {
    return std::string("{\"record\": ") + JsonQuoted(record) + ", \"run\": " + JsonQuoted(run) +
           ", \"time\": " + Now() + computer + ", " + SerialMembers(serial) +
           ", \"kind\": " + JsonQuoted(kImageKinds[kind].name);
}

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
    if (utc == nullptr || strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", utc) == 0) {
        snprintf(stamp, sizeof stamp, "unknown");
    }
    snprintf(history->run, sizeof history->run, "%s-%lu", stamp,
             static_cast<unsigned long>(PlatformProcessId()));
}

PrinterHistory* PrinterOf(RunReport* report, uint16_t n) {
    if (Kept(report) == nullptr || n >= report->reached || n >= kMaxPrinters) return nullptr;
    return &report->history.printers[n];
}

// A plan flashes nothing: it adds nothing to what printers took, and says nothing of the file;
// it only names the printers that may be half-written.
void ReadUnfinishedStepsForPlan(RunReport* report) {
    RunHistory* history = &report->history;
    char reason[256];
    if (PlanHistoryPath(report->plan, history->path, reason, sizeof reason) <= 0) return;
    OpenSteps steps = OpenSteps();
    HistoryShape shape;
    if (ReadHistoryFile(history->path, NoteStepRecord, &steps, &shape, reason, sizeof reason) ==
        kHistoryUnreadable) {
        return;
    }
    KeepUnfinishedSteps(steps, history);
}

bool SamePrinter(const UnfinishedStep& step, const PrinterSerial* serial) {
    return memcmp(step.serial.bytes, serial->bytes, kSerialLength) == 0;
}

// The history as far as the run read it, a plan's too; null without a report.
const RunHistory* Known(const RunReport* report) {
    return report == nullptr || report->plan == nullptr ? nullptr : &report->history;
}

// This run's step of `kind` on the printer ended done: every earlier run's step that it rewrote
// is closed, with the run that rewrote it.
void CloseUnfinishedSteps(RunReport* report, const PrinterSerial& serial, ImageKind kind) {
    RunHistory* history = &report->history;
    for (int i = 0; i < history->unfinishedCount; ++i) {
        UnfinishedStep* step = &history->unfinished[i];
        if (step->closed || step->kind != kind || !SamePrinter(*step, &serial)) continue;
        step->closed = 1;
        Append(report, StepHead("unfinished", step->run, "", step->serial, step->kind) +
                           ", \"seen_by\": " + JsonQuoted(history->run) + "}");
    }
}

}  // namespace

void OpenRunHistory(RunReport* report) {
    if (report == nullptr || report->plan == nullptr) return;
    if (report->plan->preview) {
        ReadUnfinishedStepsForPlan(report);
        return;
    }
    RunHistory* history = &report->history;
    char reason[256];
    const int where = PlanHistoryPath(report->plan, history->path, reason, sizeof reason);
    if (where == 0) return;
    if (where < 0) {
        SayNotWritten(report, reason);
        return;
    }
    // Read once, line by line: only the steps still open are kept.
    OpenSteps steps = OpenSteps();
    HistoryShape shape;
    if (ReadHistoryFile(history->path, NoteStepRecord, &steps, &shape, reason, sizeof reason) ==
        kHistoryUnreadable) {
        SayNotWritten(report, reason);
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
        SayWarning(report, text);
    }
    KeepUnfinishedSteps(steps, history);
}

void RecordHistoryRunStart(RunReport* report) {
    RunHistory* history = Kept(report);
    if (history == nullptr || history->started) return;
    history->started = 1;
    const UpgradePlan* plan = report->plan;
    // Its own place is made when missing; a place the settings name is theirs to make.
    if (plan->historyPath[0] == '\0') {
        char folder[kPathBufferSize];
        snprintf(folder, sizeof folder, "%s", history->path);
        char* last = strrchr(folder, PlatformPathSeparator());
        if (last != nullptr) *last = '\0';
        char reason[256];
        if (!PlatformMakeFolders(folder, reason, sizeof reason)) {
            history->writeFailed = 1;
            SayNotWritten(report, reason);
            return;
        }
    }
    Append(report, std::string("{\"record\": \"run\", \"run\": ") + JsonQuoted(history->run) +
                       ", \"time\": " + Now() + ", \"computer\": " + JsonQuoted(history->computer) +
                       ", \"mode\": " + (plan->inventory ? "\"inventory\"" : "\"upgrade\"") +
                       ", \"version\": " + JsonQuoted(QX40_VERSION) + ", \"settings\": " +
                       (plan->settingsPath[0] != '\0' ? JsonQuoted(plan->settingsPath) : "null") +
                       (plan->signedBy[0] != '\0' ? ", \"signed_by\": " + JsonQuoted(plan->signedBy)
                                                  : std::string()) +
                       (report->rehearsal ? ", \"rehearsal\": true" : "") + "}");
}

void RecordHistoryRunEnd(RunReport* report) {
    RunHistory* history = Kept(report);
    if (history == nullptr || !history->started) return;
    Append(report, std::string("{\"record\": \"end\", \"run\": ") + JsonQuoted(history->run) +
                       ", \"time\": " + Now() +
                       ", \"outcome\": " + JsonQuoted(ReportRunOutcomeText(report->outcome)) + "}");
}

int RecordUnfinishedSteps(RunReport* report, const PrinterSerial* serial, int takesImages,
                          char* warning, size_t size) {
    const UnfinishedStep* newest = NewestUnfinishedStep(report, serial);
    if (newest == nullptr || newest->told) return 0;
    for (int i = 0; i < report->history.unfinishedCount; ++i) {
        UnfinishedStep* step = &report->history.unfinished[i];
        if (SamePrinter(*step, serial)) step->told = 1;
    }
    char text[kSerialLength + 1];
    SerialText(serial, text);
    snprintf(warning, size,
             "A run on %s stopped while printer [%s] was taking its %s image; it may be "
             "half-written. %s",
             LocalTimeOfUtc(newest->time).c_str(), text, kImageKinds[newest->kind].name,
             takesImages ? "It takes its images again." : "Run the upgrade again to rewrite it.");
    RecordRunWarning(report, warning);
    report->history.halfWrittenSaid = 1;
    return 1;
}

unsigned UnfinishedKinds(const RunReport* report, const PrinterSerial* serial) {
    const RunHistory* history = Known(report);
    unsigned kinds = 0;
    for (int i = 0; history != nullptr && i < history->unfinishedCount; ++i) {
        const UnfinishedStep& step = history->unfinished[i];
        if (!step.closed && SamePrinter(step, serial)) kinds |= 1u << step.kind;
    }
    return kinds;
}

const UnfinishedStep* NewestUnfinishedStep(const RunReport* report, const PrinterSerial* serial) {
    const RunHistory* history = Known(report);
    const UnfinishedStep* newest = nullptr;
    // They are kept in the file's order: the last one of the printer is its newest.
    for (int i = 0; history != nullptr && i < history->unfinishedCount; ++i) {
        const UnfinishedStep& step = history->unfinished[i];
        if (!step.closed && SamePrinter(step, serial)) newest = &step;
    }
    return newest;
}

void RecordVersionsBefore(RunReport* report, uint16_t n, const uint8_t* record) {
    PrinterHistory* printer = PrinterOf(report, n);
    if (printer == nullptr) return;
    printer->hasBefore = 1;
    for (int k = 0; k < kImageKindCount; ++k) {
        ShownVersionText(record, k, printer->before[k]);
    }
}

void RecordPendingStep(RunReport* report, uint16_t n, ImageKind kind) {
    PrinterHistory* printer = PrinterOf(report, n);
    if (printer == nullptr) return;
    const RunHistory* history = &report->history;
    const UpgradePlan* plan = report->plan;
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
    Append(report,
           StepHead("pending", history->run, ", \"computer\": " + JsonQuoted(history->computer),
                    report->printers[n].serial, kind) +
               ", \"image\": " + image + "}, \"before\": " + before +
               ", \"expected\": " + expected + "}");
}

void RecordPendingStepSent(RunReport* report, uint16_t n) {
    PrinterHistory* printer = PrinterOf(report, n);
    if (printer != nullptr && printer->pending) printer->sentAt = SteadyMilliseconds();
}

void RecordPendingStepEnd(RunReport* report, uint16_t n, StepResult result) {
    PrinterHistory* printer = PrinterOf(report, n);
    if (printer == nullptr || !printer->pending) return;
    printer->pending = 0;
    const PrinterReport& reported = report->printers[n];
    const char* what = result == kStepDone     ? "done"
                       : result == kStepFailed ? "failed"
                                               : "interrupted";
    std::string line = StepHead(what, report->history.run, "", reported.serial, printer->kind);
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
    Append(report, line + "}");
    if (result == kStepDone) CloseUnfinishedSteps(report, reported.serial, printer->kind);
}

void RecordShownVersions(RunReport* report, uint16_t n, const uint8_t* record) {
    if (PrinterOf(report, n) == nullptr) return;
    std::string versions;
    for (int k = 0; k < kImageKindCount; ++k) {
        char version[kVersionTextSize];
        ShownVersionText(record, k, version);
        versions += std::string(k == 0 ? "" : ", ") + JsonQuoted(kImageKinds[k].name) + ": " +
                    JsonQuoted(version);
    }
    Append(report, std::string("{\"record\": \"versions\", \"run\": ") +
                       JsonQuoted(report->history.run) + ", \"time\": " + Now() + ", " +
                       SerialMembers(report->printers[n].serial) + ", \"versions\": {" + versions +
                       "}}");
}
