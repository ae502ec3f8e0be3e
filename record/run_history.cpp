#include "record/run_history.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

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

// The pending records of the file without a record of their end, the newest kept.
void FindUnfinishedSteps(const HistoryRecords& held, RunHistory* history) {
    std::map<std::string, size_t> open;
    std::vector<const JsonValue*> pending;
    for (const JsonValue& record : held.records) {
        const std::string what = JsonFieldText(&record, "record");
        const std::string key = HistoryStepKey(&record);
        if (what == "pending") {
            open[key] = pending.size();
            pending.push_back(&record);
        } else if (EndsHistoryStep(what) && open.count(key) > 0) {
            pending[open[key]] = nullptr;
            open.erase(key);
        }
    }
    std::vector<const JsonValue*> unended;
    for (const JsonValue* record : pending) {
        if (record != nullptr) unended.push_back(record);
    }
    const size_t first = unended.size() > static_cast<size_t>(kMaxUnfinishedSteps)
                             ? unended.size() - kMaxUnfinishedSteps
                             : 0;
    for (size_t i = first; i < unended.size(); ++i) {
        UnfinishedStep* step = &history->unfinished[history->unfinishedCount];
        const int kind = KindNamed(JsonFieldText(unended[i], "kind"));
        if (kind < 0 || !RecordSerial(unended[i], &step->serial)) continue;
        step->kind = static_cast<ImageKind>(kind);
        snprintf(step->run, sizeof step->run, "%s", JsonFieldText(unended[i], "run").c_str());
        snprintf(step->time, sizeof step->time, "%s", JsonFieldText(unended[i], "time").c_str());
        ++history->unfinishedCount;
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

}  // namespace

void OpenRunHistory(RunReport* report) {
    // A plan flashes nothing: it adds nothing to what printers took.
    if (report == nullptr || report->plan == nullptr || report->plan->preview) return;
    RunHistory* history = &report->history;
    char reason[256];
    const int where = PlanHistoryPath(report->plan, history->path, reason, sizeof reason);
    if (where == 0) return;
    if (where < 0) {
        SayNotWritten(report, reason);
        return;
    }
    HistoryRecords held;
    if (ReadHistoryFile(history->path, &held, reason, sizeof reason) == kHistoryUnreadable) {
        SayNotWritten(report, reason);
        return;
    }
    history->kept = 1;
    MakeRunId(history);
    PlatformComputerName(history->computer, sizeof history->computer);
    history->records = static_cast<int64_t>(held.records.size());
    history->lineOpen = held.lineOpen ? 1 : 0;
    if (held.torn) {
        char text[kPathBufferSize + 128];
        snprintf(text, sizeof text, "The history %s ends in a torn line; it is skipped.",
                 history->path);
        SayWarning(report, text);
    }
    FindUnfinishedSteps(held, history);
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

int RecordUnfinishedSteps(RunReport* report, const PrinterSerial* serial, char* warning,
                          size_t size) {
    RunHistory* history = Kept(report);
    if (history == nullptr) return 0;
    const UnfinishedStep* newest = nullptr;
    for (int i = 0; i < history->unfinishedCount; ++i) {
        UnfinishedStep* step = &history->unfinished[i];
        if (step->told || memcmp(step->serial.bytes, serial->bytes, kSerialLength) != 0) continue;
        step->told = 1;
        newest = step;
        Append(report, StepHead("unfinished", step->run, "", step->serial, step->kind) +
                           ", \"seen_by\": " + JsonQuoted(history->run) + "}");
    }
    if (newest == nullptr) return 0;
    char text[kSerialLength + 1];
    SerialText(serial, text);
    snprintf(warning, size,
             "A run on %s stopped while printer [%s] was taking its %s image; it may be "
             "half-written. Check it with --list before you go on.",
             LocalTimeOfUtc(newest->time).c_str(), text, kImageKinds[newest->kind].name);
    RecordRunWarning(report, warning);
    return 1;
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
    Append(report,
           StepHead("pending", history->run, ", \"computer\": " + JsonQuoted(history->computer),
                    report->printers[n].serial, kind) +
               ", \"image\": " + image + "}, \"before\": " + before +
               ", \"expected\": " + expected + "}");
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
    Append(report, line + ", \"duration_ms\": " + std::to_string(took > 0 ? took : 0) + "}");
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
