#include "upgrade/upgrade_preview.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "record/step_durations.h"
#include "record/utc_time.h"
#include "steps/error_text.h"
#include "steps/firmware_check.h"
#include "steps/firmware_info.h"
#include "steps/image_buffer.h"
#include "steps/image_transfer.h"
#include "steps/printer_listing.h"
#include "text/duration_text.h"
#include "text/text_join.h"
#include "upgrade/kiosk_estimate.h"
#include "upgrade/printer_plan.h"
#include "upgrade/run_frame.h"

namespace {

// Every named image read whole and checked, as each transfer would read it: a file that could
// not be sent fails the plan before any printer. Answers 0 after saying why.
int ReadEveryImage(const UpgradePlan* plan) {
    ImageBuffer buffer = {nullptr, 0};
    int read = 1;
    for (int k = 0; k < kImageKindCount && read; ++k) {
        const ImageKind kind = static_cast<ImageKind>(k);
        const ImageSlot* slot = PlanSlotConst(plan, kind);
        if (!SlotNamesImage(slot)) continue;
        const ImageLoad loaded =
            LoadCheckedImage(slot, kind, &buffer, LargestPlanImage(plan), nullptr);
        if (loaded == kImageNoMemory) PrintImageNoMemory(kind);
        read = loaded == kImageLoaded;
    }
    ReleaseImageBuffer(&buffer);
    return read;
}

// How long each kind's image took when it last went well on this computer, from the history;
// -1 where the history holds none.
struct Durations {
    StepTimes times[kImageKindCount];
};

Durations LastDurations(const RunRecord* record) {
    Durations durations;
    // Read with the rest of the history, once, at the run's start.
    PlanStepTimes(record, durations.times);
    return durations;
}

// "; about 3 min 10 s" for a printer that would take the images of `kinds`, when the history
// holds a duration for every one of them; empty otherwise.
std::string Estimate(const std::vector<int>& kinds, const Durations& durations) {
    int64_t total = 0;
    for (const int k : kinds) {
        if (durations.times[k].milliseconds < 0) return "";
        total += durations.times[k].milliseconds;
    }
    return kinds.empty() ? "" : "; about " + DurationText(static_cast<uint64_t>(total));
}

// The kinds whose images the printer's plan sends, in its order.
std::vector<int> TakenKinds(const PrinterPlan* printer) {
    std::vector<int> taken;
    for (int i = 0; i < printer->stepCount; ++i) {
        if (printer->steps[i].what == kPlanTransfer) taken.push_back(printer->steps[i].kind);
    }
    return taken;
}

std::vector<std::string> KindNames(const std::vector<int>& kinds) {
    std::vector<std::string> names;
    for (const int k : kinds) names.push_back(kImageKinds[k].name);
    return names;
}

// "would take USB, MAIN, DSP and TABLE: USB 02.09 -> 02.10, MAIN 03.01 -> 03.02; DSP and TABLE
// already current.": the images the printer's plan sends, a set together, then the versions that
// change and the kinds already current, where versions are expected; `record` null when its
// versions could not be read.
std::string WouldTake(const PrinterPlan* printer, const UpgradePlan* plan, const uint8_t* record,
                      const Durations& durations) {
    const std::vector<int> taken = TakenKinds(printer);
    const std::vector<std::string> kinds = KindNames(taken);
    std::vector<std::string> changes;
    std::vector<std::string> current;
    for (const int k : taken) {
        if (record == nullptr || !plan->versions.given[k]) continue;
        char shown[kVersionTextSize];
        char wanted[kVersionTextSize];
        ShownVersionText(record, k, shown);
        VersionText(plan->versions.major[k], plan->versions.minor[k], wanted);
        const uint8_t* block = record + kImageKinds[k].blockOffset;
        // A printer ALLOW_OLDER takes back to an older version: said, never left to be noticed.
        const bool older = RunsNewerVersion(&plan->versions, k, block[kVersionMajorOffset],
                                            block[kVersionMinorOffset]) != 0;
        if (strcmp(shown, wanted) == 0) {
            current.push_back(kImageKinds[k].name);
        } else {
            changes.push_back(std::string(kImageKinds[k].name) + " " + shown + " -> " + wanted +
                              (older ? " (older)" : ""));
        }
    }
    if (kinds.empty()) return "would take no image.";
    std::string text = "would take " + JoinWords(kinds, "and");
    if (record == nullptr) return text + "; its versions could not be read.";
    if (!changes.empty() || !current.empty()) text += ": ";
    for (size_t i = 0; i < changes.size(); ++i) text += (i == 0 ? "" : ", ") + changes[i];
    if (!changes.empty() && !current.empty()) text += "; ";
    if (!current.empty()) text += JoinWords(current, "and") + " already current";
    return text + Estimate(taken, durations) + ".";
}

// "may be half-written (a run on 2027-01-03 18:41 stopped during its TABLE image): would take
// USB, MAIN, DSP and TABLE again.": what a printer shows proves nothing when an earlier run
// stopped in the middle of its image, and it takes every image the settings name.
std::string HalfWrittenLine(const PrinterPlan* printer, const RunContext* run) {
    const UnfinishedStep* newest = NewestUnfinishedStep(run->record, printer->serial);
    const std::vector<std::string> kinds = KindNames(TakenKinds(printer));
    if (newest == nullptr || kinds.empty()) return "";
    return "may be half-written (a run on " + LocalTimeOfUtc(newest->time) +
           " stopped during its " + kImageKinds[newest->kind].name + " image): would take " +
           JoinWords(kinds, "and") + " again.";
}

// "would take USB, but would still show MAIN 03.0b afterwards; the settings expect 03.0a, and
// name no MAIN image.": the check after the upgrade covers every expected version, also of the
// kinds this upgrade brings no image of, so a printer that shows another version of one would end
// a mismatch after its images. Empty when every such kind shows what is expected.
std::string StillShownLine(const PrinterPlan* printer, const UpgradePlan* plan,
                           const uint8_t* record) {
    const std::vector<int> taken = TakenKinds(printer);
    const ExpectedVersions* versions = &plan->versions;
    std::vector<std::string> shown;
    std::vector<std::string> expected;
    std::vector<std::string> unnamed;
    for (int k = 0; k < kImageKindCount; ++k) {
        if (!versions->given[k] || std::find(taken.begin(), taken.end(), k) != taken.end()) {
            continue;
        }
        if (ShowsExpectedVersion(versions, k, record)) continue;
        char version[kVersionTextSize];
        ShownVersionText(record, k, version);
        shown.push_back(std::string(kImageKinds[k].name) + " " + version);
        VersionText(versions->major[k], versions->minor[k], version);
        expected.push_back(version);
        unnamed.push_back(kImageKinds[k].name);
    }
    if (shown.empty()) return "";
    const std::string take =
        taken.empty() ? "would take no image" : "would take " + JoinWords(KindNames(taken), "and");
    return take + ", but would still show " + JoinWords(shown, "and") +
           " afterwards; the settings expect " + JoinWords(expected, "and") + ", and name no " +
           JoinWords(unnamed, "or") + " image.";
}

// A printer that would take its images but still show, afterwards, a version the settings do not
// expect: said, and the printer's failure. Answers 1 when it is so.
int FailsCheckAfterImages(const PrinterPlan* printer, const RunContext* run,
                          const uint8_t* record) {
    const std::string line = StillShownLine(printer, run->plan, record);
    if (line.empty()) return 0;
    PlatformPrint("%s\n", line.c_str());
    NoteOwnFailure(("The printer " + line).c_str());
    RecordVersionsRead(run->record, printer->n, record);
    RecordPrinterFailure(run->record, printer->n, "check");
    return 1;
}

// One printer the settings name: its versions read, then what it would take, or why it would be
// left alone. Answers 0 when an interrupt ends the plan.
int PreviewPrinter(const RunContext* run, uint16_t n, const Durations& durations) {
    PrinterPlan printer;
    PlanPrinter(&printer, run, n, nullptr);
    uint8_t record[kEngineInfoLength];
    const StepResult read = ReadEngineInfo(printer.serial, run->lib, run->clock, record);
    if (read == kStepInterrupted) {
        StopPrinter(&printer, run);
        return 0;
    }
    if (read == kStepFailed) {
        RecordPrinterFailure(run->record, n, "readout");
        PlatformPrint("%s\n", WouldTake(&printer, run->plan, nullptr, durations).c_str());
        EndPrinter(&printer, run, kReportPrinterFailed);
        return 1;
    }
    ReportPrinterOutcome outcome = kReportPlanned;
    if (AnyVersionExpected(&run->plan->versions)) {
        outcome = JudgeVersionsBeforeImages(&printer, run, record);
        if (outcome == kReportPlanned && FailsCheckAfterImages(&printer, run, record)) {
            outcome = kReportPrinterFailed;
        }
    }
    if (outcome == kReportCurrent) {
        PlatformPrint("already shows every expected version; left as it is.\n");
    } else if (outcome == kReportPlanned) {
        RecordVersionsRead(run->record, n, record);
        std::string line = HalfWrittenLine(&printer, run);
        if (line.empty()) line = WouldTake(&printer, run->plan, record, durations);
        PlatformPrint("%s\n", line.c_str());
    }
    EndPrinter(&printer, run, outcome);
    return 1;
}

// Every line of a printer begins with its name, as side by side.
int PreviewListedPrinter(const RunContext* run, uint16_t n, const Durations& durations) {
    char name[32];
    PrinterName(&run->list, n, name, sizeof name);
    if (!PrinterNamed(run, n)) {
        PrintNotNamedPrinter(name);
        LeavePrinterAlone(run, n);
        return 1;
    }
    PlatformSetLinePrefix(name);
    int goOn = 1;
    if (SerialShared(run, n)) {
        RefuseSharedSerial(run, n);
    } else {
        goOn = PreviewPrinter(run, n, durations);
    }
    PlatformSetLinePrefix(nullptr);
    return goOn;
}

// After the printers' lines: the kiosk's total, when two or more would take their images and the
// history holds every time it needs.
void PrintKioskTotal(const RunContext* run, const Durations& durations) {
    int printers = 0;
    for (uint16_t n = 0; n < run->count; ++n) {
        if (run->record->report.printers[n].outcome == kReportPlanned) ++printers;
    }
    int taken[kImageKindCount];
    for (int k = 0; k < kImageKindCount; ++k) {
        taken[k] = SlotNamesImage(PlanSlotConst(run->plan, static_cast<ImageKind>(k)));
    }
    const int sideBySide = run->plan->parallel;
    int64_t total = 0;
    if (KioskTotal(durations.times, taken, printers, sideBySide, &total)) {
        PlatformPrint("%s\n", KioskTotalLine(total, sideBySide).c_str());
    }
}

}  // namespace

void RunPreview(const UpgradePlan* plan, const PrinterLibrary* lib, const PlatformClock* clock,
                RunRecord* record) {
    RunContext run;
    BeginRunContext(&run, plan, lib, clock, record);
    bool failed = !ReadEveryImage(plan);
    if (failed) {
        RecordRunError(record);
    } else {
        failed = ListRunPrinters(&run) != kStepDone;
        const Durations durations = LastDurations(record);
        uint16_t n = 0;
        for (; !failed && n < run.count && !RunInterrupted(clock); ++n) {
            if (!PreviewListedPrinter(&run, n, durations)) break;
        }
        if (!failed && n == run.count && !RunInterrupted(clock)) PrintKioskTotal(&run, durations);
    }
    EndRun(&run, failed ? kRunFailed : kRunCompleted, nullptr, 0);
}

void PreviewAllPrinters(const UpgradePlan* plan, const BoundLibrary* bound, RunRecord* record) {
    const PlatformClock clock = PlatformSystemClock();
    if (!AcceptBinding(plan, bound, &clock, record)) return;
    RunPreview(plan, &bound->operations, &clock, record);
}
