#include "upgrade/parallel_run.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "record/run_summary.h"
#include "steps/error_text.h"
#include "steps/image_transfer.h"
#include "steps/interrupt_texts.h"
#include "steps/printer_listing.h"
#include "steps/printer_readback.h"
#include "steps/printer_selection.h"
#include "steps/rewrite_wait.h"
#include "upgrade/group_choice.h"

namespace {

// Where a printer stands in its own order: its selection, the check of SKIP_CURRENT, then for
// each named kind a transfer followed by the countdown (USB) or the rewrite wait, then its
// readout.
enum Phase {
    kSelecting,
    kCheckingCurrent,
    kSending,
    kCountingDown,
    kPolling,
    kReadingBack,
    kFinished,
};

// What the link does for a group of the phase.
LinkUse UseOf(Phase phase) {
    switch (phase) {
        case kSelecting:
        case kSending:
            return kUseTransfer;
        case kPolling:
            return kUsePoll;
        case kCheckingCurrent:
        case kReadingBack:
            return kUseReadout;
        default:
            return kUseNone;
    }
}

struct Lane {
    uint16_t n;
    const uint8_t* serial;
    char prefix[32];  // "No2 [QX4A0245] ": every line of the printer begins so
    Phase phase;
    int kind;             // the image step under way
    uint32_t readyAt;     // the tick count from which its next group may run
    uint32_t since;       // when the step under way began: its transfer, or its wait
    uint16_t lastStatus;  // the status its rewrite wait last answered
    bool rewriting;       // it took an image whose countdown or wait is not over
    bool anySent;
    ReportPrinterOutcome outcome;
};

// The images, read once at the start, each with the digest of its bytes as they were checked.
struct HeldImages {
    ImageBuffer buffers[kImageKindCount];
    uint8_t digest[kImageKindCount][kSha256Size];
};

struct Schedule {
    const UpgradePlan* plan;
    const PrinterLibrary* lib;
    const PlatformClock* clock;
    RunReport* report;
    SerialList list;
    bool allNamed;  // every kind is named: a printer that took them all took a full set
    std::vector<Lane> lanes;
    std::vector<LaneDue> dues;  // the lanes as the choice of the next group sees them
    HeldImages images;
};

// Seconds to a tenth, for the event lines.
double Seconds(uint32_t milliseconds) {
    return milliseconds / 1000.0;
}

const ImageSlot* Slot(const Schedule* s, int kind) {
    return PlanSlotConst(s->plan, static_cast<ImageKind>(kind));
}

// The first named kind from `kind` on, in step order, or kImageKindCount.
int NextNamedKind(const Schedule* s, int kind) {
    while (kind < kImageKindCount && !SlotNamesImage(Slot(s, kind))) ++kind;
    return kind;
}

void ReleaseImages(HeldImages* images) {
    for (ImageBuffer& buffer : images->buffers) ReleaseImageBuffer(&buffer);
}

// Every named image read whole, its bytes as they are sent, before any printer: checked against
// the settings' SHA-256 once, and its digest kept, so that each transfer can tell that it sends
// the checked bytes. Answers 0 after saying why the run cannot go side by side.
int HoldImages(const UpgradePlan* plan, HeldImages* images) {
    memset(images, 0, sizeof *images);
    uint64_t total = 0;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageSlot* slot = PlanSlotConst(plan, static_cast<ImageKind>(k));
        if (SlotNamesImage(slot)) total += static_cast<uint32_t>(slot->size);
    }
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageKind kind = static_cast<ImageKind>(k);
        const ImageSlot* slot = PlanSlotConst(plan, kind);
        if (!SlotNamesImage(slot)) continue;
        const ImageLoad loaded = LoadCheckedImage(
            slot, kind, &images->buffers[k], static_cast<uint32_t>(slot->size), images->digest[k]);
        if (loaded == kImageNoMemory) {
            ReportOwnFailure(
                "The images do not fit in memory at once (%lu MiB); upgrade the printers one "
                "after another, without PARALLEL=1.",
                static_cast<unsigned long>((total + (1u << 20) - 1) >> 20));
        }
        if (loaded != kImageLoaded) return 0;
    }
    return 1;
}

PrinterAtHand AtHand(const Schedule* s, const Lane& lane) {
    return PrinterAtHand{s->plan, s->lib, s->clock, s->report, lane.n, lane.serial};
}

void EndLane(Schedule* s, Lane* lane, ReportPrinterOutcome outcome) {
    lane->phase = kFinished;
    lane->outcome = outcome;
    lane->rewriting = false;
    RecordPrinterEnd(s->report, lane->n, outcome);
}

// The printer's next image step, or its end when its last named image is in.
void NextStep(Schedule* s, Lane* lane, uint32_t now) {
    lane->kind = NextNamedKind(s, lane->kind + 1);
    lane->readyAt = now;
    if (lane->kind < kImageKindCount) {
        lane->phase = kSending;
        return;
    }
    if (WantsReadBack(s->plan, s->allNamed, lane->anySent)) {
        lane->phase = kReadingBack;
    } else {
        EndLane(s, lane, kReportIncomplete);
    }
}

void FirstStep(Schedule* s, Lane* lane, uint32_t now) {
    lane->kind = -1;
    NextStep(s, lane, now);
}

// The run's selection of the printer by its number, as the sequential run makes it.
void Select(Schedule* s, Lane* lane, uint32_t now) {
    const StepResult selected = SelectByNumber(s->lib, s->clock, lane->n);
    if (selected != kStepDone) {
        if (selected == kStepFailed) RecordPrinterFailure(s->report, lane->n, "selection");
        EndLane(s, lane,
                selected == kStepFailed ? kReportPrinterFailed : kReportPrinterInterrupted);
        return;
    }
    if (s->plan->versions.skipCurrent) {
        lane->phase = kCheckingCurrent;
        lane->readyAt = now;
        return;
    }
    FirstStep(s, lane, now);
}

void CheckIfCurrent(Schedule* s, Lane* lane, uint32_t now) {
    const PrinterAtHand printer = AtHand(s, *lane);
    bool current = false;
    if (CheckCurrent(&printer, &current) != kStepDone) {
        EndLane(s, lane, kReportPrinterInterrupted);
    } else if (current) {
        EndLane(s, lane, kReportCurrent);
    } else {
        FirstStep(s, lane, now);
    }
}

void Send(Schedule* s, Lane* lane) {
    const ImageKind kind = static_cast<ImageKind>(lane->kind);
    const uint32_t started = s->clock->getTickCount();
    RecordStepStarted(s->report, lane->n, kind);
    const StepResult sent = SendLoadedImage(Slot(s, kind), kind, lane->serial, s->lib, s->clock,
                                            s->images.buffers[kind].bytes, s->images.digest[kind]);
    const uint32_t now = s->clock->getTickCount();
    if (sent != kStepDone) {
        RecordStepEnded(s->report, lane->n, kind);
        if (sent == kStepFailed) {
            RecordStepFailed(s->report, lane->n, kind);
            EndLane(s, lane, kReportPrinterFailed);
        }
        return;  // an interrupt before download mode: the run stops starting groups
    }
    RecordStepSent(s->report, lane->n, kind);
    lane->anySent = true;
    lane->rewriting = true;
    PlatformPrint("%s image sent: %ld byte(s) in %.1f s.\n", kImageKinds[kind].name,
                  static_cast<long>(Slot(s, kind)->size), Seconds(now - started));
    lane->since = now;
    if (kind == kImageUsb) {
        PlatformPrint("counting down %.1f s after its USB image.\n", Seconds(s->plan->usbWaitTime));
        lane->phase = kCountingDown;
        lane->readyAt = now + s->plan->usbWaitTime;
    } else {
        lane->phase = kPolling;
        lane->readyAt = now;
        lane->lastStatus = 0;
    }
}

void StepDone(Schedule* s, Lane* lane, uint32_t now) {
    RecordStepEnded(s->report, lane->n, static_cast<ImageKind>(lane->kind));
    lane->rewriting = false;
    NextStep(s, lane, now);
}

enum CycleAnswer { kCycleDone, kCycleWaiting, kCycleFailed };

// One status cycle: open, a fresh list, the selection by serial, the two status queries, close.
// A printer missing from the fresh list may be restarting: that cycle answers waiting.
CycleAnswer PollOnce(Schedule* s, Lane* lane) {
    const PrinterLibrary* lib = s->lib;
    uint16_t code = 0;
    if (!lib->open(kOpenSelector, &code)) {
        ReportLibraryError(code);
        lib->close();
        return kCycleFailed;
    }
    const PrinterSelection selection = SelectListedPrinter(lib, lane->serial, &code);
    if (selection != kPrinterSelected) {
        if (selection == kPrinterNotSelected) ReportLibraryError(code);
        lib->close();
        return selection == kPrinterNotListed ? kCycleWaiting : kCycleFailed;
    }
    const int cycle =
        RunStatusCycle(lib, s->clock, static_cast<ImageKind>(lane->kind), &lane->lastStatus);
    lib->close();
    return cycle == kStatusDone     ? kCycleDone
           : cycle == kStatusFailed ? kCycleFailed
                                    : kCycleWaiting;
}

void Poll(Schedule* s, Lane* lane) {
    const uint32_t started = s->clock->getTickCount();
    const CycleAnswer answer = PollOnce(s, lane);
    const uint32_t now = s->clock->getTickCount();
    const ImageKind kind = static_cast<ImageKind>(lane->kind);
    if (answer == kCycleDone) {
        PlatformPrint("%s firmware rewritten in %.1f s.\n", kImageKinds[kind].name,
                      Seconds(now - lane->since));
        StepDone(s, lane, now);
        return;
    }
    // Its limit is judged only after a cycle of its own: never for time spent waiting for the
    // link.
    if (answer == kCycleWaiting) {
        if (!WaitLimitOver(s->plan->waitLimit, lane->since, now)) {
            lane->readyAt = started + kPollInterval;
            return;
        }
        ReportLimitOver(s->plan->waitLimit, lane->lastStatus);
    }
    RecordStepEnded(s->report, lane->n, kind);
    RecordPrinterFailure(s->report, lane->n, kImageKinds[kind].name);
    EndLane(s, lane, kReportPrinterFailed);
}

void ReadBack(Schedule* s, Lane* lane) {
    const PrinterAtHand printer = AtHand(s, *lane);
    EndLane(s, lane, CompletePrinter(&printer, s->allNamed));
}

// The printer's next group, on the link alone.
void RunGroup(Schedule* s, Lane* lane, uint32_t now) {
    PlatformSetLinePrefix(lane->prefix);
    // The printer's failure is the first reported in its own group.
    ForgetReportedFailure();
    switch (lane->phase) {
        case kSelecting:
            Select(s, lane, now);
            break;
        case kCheckingCurrent:
            CheckIfCurrent(s, lane, now);
            break;
        case kSending:
            Send(s, lane);
            break;
        case kPolling:
            Poll(s, lane);
            break;
        case kReadingBack:
            ReadBack(s, lane);
            break;
        default:
            break;
    }
    PlatformSetLinePrefix(nullptr);
}

// The countdowns that are over give way to their printers' next steps.
void EndCountdowns(Schedule* s, uint32_t now) {
    for (Lane& lane : s->lanes) {
        if (lane.phase != kCountingDown || !TickReached(lane.readyAt, now)) continue;
        PlatformSetLinePrefix(lane.prefix);
        StepDone(s, &lane, now);
        PlatformSetLinePrefix(nullptr);
    }
}

// The group the link takes next, as ChooseGroup decides it over the lanes as they stand.
GroupChoice NextGroup(Schedule* s, uint32_t now) {
    s->dues.clear();
    for (const Lane& lane : s->lanes) {
        s->dues.push_back(LaneDue{UseOf(lane.phase), lane.phase == kFinished, lane.readyAt});
    }
    return ChooseGroup(s->dues.data(), s->dues.size(), now);
}

// Takes every printer through its steps until all are done or an interrupt stops the run. Only
// one thread and one library group at a time: the run sleeps until the next printer is due.
void RunLanes(Schedule* s) {
    while (!RunInterrupted(s->clock)) {
        const uint32_t now = s->clock->getTickCount();
        EndCountdowns(s, now);
        const GroupChoice next = NextGroup(s, now);
        if (next.lane >= 0) {
            RunGroup(s, &s->lanes[static_cast<size_t>(next.lane)], now);
            continue;
        }
        if (!next.waiting) return;  // every printer is done
        const uint32_t pause = next.wake - now;
        s->clock->sleep(pause == 0 ? 1 : pause);
    }
}

// The lanes of the printers the settings choose; the others are said to be left alone.
void MakeLanes(Schedule* s, uint16_t count) {
    for (uint16_t n = 0; n < count; ++n) {
        const uint8_t* serial = ListEntry(&s->list, n);
        char text[kSerialLength + 1];
        SerialText(serial, text);
        Lane lane = Lane();
        lane.n = n;
        lane.serial = serial;
        snprintf(lane.prefix, sizeof lane.prefix, "No%d [%s] ", n + 1, text);
        RecordPrinterReached(s->report, n, serial);
        if (!PrinterChosen(&s->plan->printers, serial)) {
            PlatformSetLinePrefix(lane.prefix);
            PlatformPrint("is not named in the settings; left as it is.\n");
            PlatformSetLinePrefix(nullptr);
            RecordPrinterEnd(s->report, n, kReportSkipped);
            continue;
        }
        lane.phase = kSelecting;
        lane.readyAt = s->clock->getTickCount();
        s->lanes.push_back(lane);
    }
}

// After an interrupt: every printer not done is recorded where it stood, and those that may
// still be rewriting their flash are named, one line each.
void StopLanes(Schedule* s) {
    for (Lane& lane : s->lanes) {
        if (lane.phase == kFinished) continue;
        if (lane.kind >= 0 && lane.kind < kImageKindCount && lane.rewriting) {
            RecordStepEnded(s->report, lane.n, static_cast<ImageKind>(lane.kind));
        }
        lane.phase = kFinished;
        RecordPrinterEnd(s->report, lane.n, kReportPrinterInterrupted);
    }
}

void NameRewriting(const Schedule* s) {
    for (const Lane& lane : s->lanes) {
        if (!lane.rewriting) continue;
        PlatformSetLinePrefix(lane.prefix);
        PlatformPrint(
            "may still be rewriting its firmware: keep it powered on until it has "
            "finished.\n");
        PlatformSetLinePrefix(nullptr);
    }
}

}  // namespace

void RunParallelUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib,
                        const PlatformClock* clock, RunReport* report) {
    Schedule s;
    s.plan = plan;
    s.lib = lib;
    s.clock = clock;
    s.report = report;
    memset(&s.list, 0, sizeof s.list);
    s.allNamed = true;
    for (int k = 0; k < kImageKindCount; ++k) {
        s.allNamed = s.allNamed && SlotNamesImage(PlanSlotConst(plan, static_cast<ImageKind>(k)));
    }
    bool failed = !HoldImages(plan, &s.images);
    if (failed) RecordRunError(report);
    uint16_t count = 0;
    if (!failed) {
        const StepResult listed = EnumeratePrinters(plan, lib, clock, &s.list, &count, report);
        failed = listed != kStepDone;
        if (listed == kStepDone) {
            MakeLanes(&s, count);
            RunLanes(&s);
        }
    }
    ReleaseImages(&s.images);
    if (RunInterrupted(clock)) {
        StopLanes(&s);
        FinishRun(report, kRunInterrupted);
        PlatformPrint("%s", kStoppedLine);
        NameRewriting(&s);
        return;
    }
    FinishRun(report, failed ? kRunFailed : kRunCompleted);
    clock->sleep(plan->dispWaitTime);
}
