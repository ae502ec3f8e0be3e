#include "upgrade/parallel_run.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "steps/error_text.h"
#include "steps/image_transfer.h"
#include "steps/printer_listing.h"
#include "steps/printer_selection.h"
#include "steps/rewrite_wait.h"
#include "upgrade/group_choice.h"
#include "upgrade/printer_plan.h"
#include "upgrade/run_frame.h"

namespace {

// A printer side by side: its plan, and what the schedule keeps of it.
struct Lane {
    PrinterPlan plan;
    char prefix[32];         // "No2 [QX4A0245] ": every line of the printer begins so
    uint32_t readyAt;        // the tick count from which its next group may run
    uint32_t since;          // the end of its last transfer: its countdown or wait began then
    LibraryCode lastStatus;  // the status its rewrite wait last answered, 0 before any
    bool away;               // its rewrite wait's last cycle did not find it in the list
    uint32_t awaySince;      // the start of the first cycle that did not
};

// The images, read and checked once at the start: every printer gets those bytes.
struct HeldImages {
    ImageBuffer buffers[kImageKindCount];
};

struct Schedule {
    RunContext context;
    std::vector<Lane> lanes;
    std::vector<LaneDue> dues;  // the lanes as the choice of the next group sees them
    HeldImages images;
};

// Seconds to a tenth, for the event lines.
double Seconds(uint32_t milliseconds) {
    return milliseconds / 1000.0;
}

const ImageSlot* Slot(const Schedule* s, ImageKind kind) {
    return PlanSlotConst(s->context.plan, kind);
}

// What the link does for the lane's next group: whenever it is free, a transfer (or the
// selection, a group as short) goes before a status cycle, and a status cycle before a readout.
LinkUse UseOf(const Lane& lane) {
    switch (CurrentStep(&lane.plan).what) {
        case kPlanSelection:
        case kPlanTransfer:
            return kUseTransfer;
        case kPlanRewriteWait:
            return kUsePoll;
        case kPlanVersionCheck:
        case kPlanReadBack:
            return kUseReadout;
        default:
            return kUseNone;
    }
}

void ReleaseImages(HeldImages* images) {
    for (ImageBuffer& buffer : images->buffers) ReleaseImageBuffer(&buffer);
}

// Every named image read whole, its bytes as they are sent, before any printer: checked against
// the settings' SHA-256 once, and not hashed again before each transfer, which would lie on the
// critical path. Answers 0 after saying why the run cannot go side by side.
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
        const ImageLoad loaded = LoadCheckedImage(slot, kind, &images->buffers[k],
                                                  static_cast<uint32_t>(slot->size), nullptr);
        if (loaded == kImageNoMemory) {
            PrintOwnFailure(
                "The images do not fit in memory at once (%lu MiB); upgrade the printers one "
                "after another, without PARALLEL=1.",
                static_cast<unsigned long>((total + (1u << 20) - 1) >> 20));
        }
        if (loaded != kImageLoaded) return 0;
    }
    return 1;
}

// After a step that moved the printer on: its next group may run from `now`.
void Continue(Schedule* s, Lane* lane, uint32_t now) {
    SkipKindsNotNamed(&lane->plan, &s->context);
    lane->readyAt = now;
}

// The run's selection of the printer by its number, as the one after another makes it.
void Select(Schedule* s, Lane* lane, uint32_t now) {
    const RunContext* c = &s->context;
    BeginStep(&lane->plan, c);
    EndStep(&lane->plan, c, SelectByNumber(c->lib, c->clock, lane->plan.n));
    Continue(s, lane, now);
}

void CheckIfCurrent(Schedule* s, Lane* lane, uint32_t now) {
    RunVersionCheck(&lane->plan, &s->context);
    Continue(s, lane, now);
}

void Send(Schedule* s, Lane* lane) {
    const RunContext* c = &s->context;
    const ImageKind kind = CurrentStep(&lane->plan).kind;
    const uint32_t started = c->clock->getTickCount();
    BeginStep(&lane->plan, c);
    const StepResult sent = DownloadHeldImage(Slot(s, kind), kind, lane->plan.serial, c->lib,
                                              c->clock, s->images.buffers[kind].bytes);
    const uint32_t now = c->clock->getTickCount();
    // A failure ends the printer; an interrupt before download mode stops the run's new groups.
    EndStep(&lane->plan, c, sent);
    if (sent != kStepDone) return;
    PlatformPrint("%s image sent: %ld byte(s) in %.1f s.\n", kImageKinds[kind].name,
                  static_cast<long>(Slot(s, kind)->size), Seconds(now - started));
    lane->since = now;
    lane->readyAt = now;
    if (kind == kImageUsb) {
        PlatformPrint("counting down %.1f s after its USB image.\n", Seconds(c->plan->usbWaitTime));
        lane->readyAt = now + c->plan->usbWaitTime;
    } else {
        lane->lastStatus = 0;
        lane->away = false;
    }
}

// The seconds a printer that left the list is waited for: at most kLongestAbsence, or its
// WAIT_LIMIT when that is shorter.
uint32_t AbsenceLimit(uint32_t waitLimit) {
    const uint32_t longest = kLongestAbsence;
    return waitLimit != 0 && waitLimit < longest ? waitLimit : longest;
}

// A cycle that did not find the printer: it may be restarting, and is waited for until it has
// been away for its absence limit, or its wait is over its limit. Answers kStepFailed, after
// saying so, when it is not waited for any longer.
StepResult JudgeAbsence(const Schedule* s, Lane* lane, uint32_t started, uint32_t now) {
    const uint32_t waitLimit = s->context.plan->waitLimit;
    if (!lane->away) {
        lane->away = true;
        lane->awaySince = started;
    }
    const uint32_t absence = AbsenceLimit(waitLimit);
    if (!WaitLimitOver(absence, lane->awaySince, now) &&
        !WaitLimitOver(waitLimit, lane->since, now)) {
        return kStepWaiting;
    }
    PrintOwnFailureWithCode(
        kPrinterNotFound,
        "The printer left the list during its %s rewrite and did not come back within %lu s.",
        kImageKinds[CurrentStep(&lane->plan).kind].name, static_cast<unsigned long>(absence));
    return kStepFailed;
}

// One status cycle: the printer found as every step finds it, its two status queries, close. A
// printer missing from the fresh list may be restarting: that cycle answers kStepWaiting with
// *missing set.
StepResult PollOnce(const Schedule* s, Lane* lane, bool* missing) {
    const RunContext* c = &s->context;
    const StepResult connected =
        ConnectPrinter(c->lib, lane->plan.serial, c->clock, kConnectMissingWaits);
    *missing = connected == kStepWaiting;
    if (connected != kStepDone) return connected;
    const int cycle =
        RunStatusCycle(c->lib, c->clock, CurrentStep(&lane->plan).kind, &lane->lastStatus);
    c->lib->close();
    return cycle == kStatusDone ? kStepDone : cycle == kStatusFailed ? kStepFailed : kStepWaiting;
}

// The lane's next status cycle after one that began at `started`, on its grid.
uint32_t NextPoll(const Lane* lane, uint32_t started) {
    return NextPollTick(lane->since, started, kPollInterval, kLeastPollGap);
}

void Poll(Schedule* s, Lane* lane) {
    const RunContext* c = &s->context;
    const uint32_t started = c->clock->getTickCount();
    bool missing = false;
    StepResult answer = PollOnce(s, lane, &missing);
    const uint32_t now = c->clock->getTickCount();
    const ImageKind kind = CurrentStep(&lane->plan).kind;
    if (answer == kStepInterrupted) return;  // the run starts no new group
    if (missing) {
        answer = JudgeAbsence(s, lane, started, now);
        if (answer == kStepWaiting) {
            lane->readyAt = NextPoll(lane, started);
            return;
        }
        EndStep(&lane->plan, c, answer);
        return;
    }
    lane->away = false;
    if (answer == kStepDone) {
        PlatformPrint("%s firmware rewritten in %.1f s.\n", kImageKinds[kind].name,
                      Seconds(now - lane->since));
        EndStep(&lane->plan, c, kStepDone);
        Continue(s, lane, now);
        return;
    }
    // Its limit is judged only after a cycle of its own, on its own clock from the end of its
    // transfer: never for time spent waiting for the link.
    if (answer == kStepWaiting) {
        if (!WaitLimitOver(c->plan->waitLimit, lane->since, now)) {
            lane->readyAt = NextPoll(lane, started);
            return;
        }
        PrintLimitOver(c->plan->waitLimit, lane->lastStatus);
    }
    EndStep(&lane->plan, c, kStepFailed);
}

// The printer's next group, on the link alone.
void RunGroup(Schedule* s, Lane* lane, uint32_t now) {
    PlatformSetLinePrefix(lane->prefix);
    // Groups of several printers interleave: a printer's failure is the first reported in a
    // group of its own.
    ForgetReportedFailure();
    switch (CurrentStep(&lane->plan).what) {
        case kPlanSelection:
            Select(s, lane, now);
            break;
        case kPlanVersionCheck:
            CheckIfCurrent(s, lane, now);
            break;
        case kPlanTransfer:
            Send(s, lane);
            break;
        case kPlanRewriteWait:
            Poll(s, lane);
            break;
        case kPlanReadBack:
            RunReadBack(&lane->plan, &s->context);
            break;
        default:
            break;
    }
    PlatformSetLinePrefix(nullptr);
}

// The countdowns that are over give way to their printers' next steps.
void EndCountdowns(Schedule* s, uint32_t now) {
    for (Lane& lane : s->lanes) {
        if (CurrentStep(&lane.plan).what != kPlanCountdown || !TickReached(lane.readyAt, now)) {
            continue;
        }
        PlatformSetLinePrefix(lane.prefix);
        EndStep(&lane.plan, &s->context, kStepDone);
        Continue(s, &lane, now);
        PlatformSetLinePrefix(nullptr);
    }
}

GroupChoice NextGroup(Schedule* s, uint32_t now) {
    s->dues.clear();
    for (const Lane& lane : s->lanes) {
        s->dues.push_back(LaneDue{UseOf(lane), PrinterFinished(&lane.plan) != 0, lane.readyAt});
    }
    return ChooseGroup(s->dues.data(), s->dues.size(), now);
}

// Takes every printer through its steps until all are done or an interrupt stops the run. Only
// one thread and one library group at a time: the run sleeps until the next printer is due.
void RunLanes(Schedule* s) {
    const PlatformClock* clock = s->context.clock;
    while (!RunInterrupted(clock)) {
        const uint32_t now = clock->getTickCount();
        EndCountdowns(s, now);
        const GroupChoice next = NextGroup(s, now);
        if (next.lane >= 0) {
            RunGroup(s, &s->lanes[static_cast<size_t>(next.lane)], now);
            continue;
        }
        if (!next.waiting) return;  // every printer is done
        const uint32_t pause = next.wake - now;
        clock->sleep(pause == 0 ? 1 : pause);
    }
}

// The lanes of the printers the settings name; the others are said to be left alone.
void MakeLanes(Schedule* s) {
    const RunContext* c = &s->context;
    for (uint16_t n = 0; n < c->count; ++n) {
        Lane lane = Lane();
        PrinterName(&c->list, n, lane.prefix, sizeof lane.prefix);
        if (!PrinterNamed(c, n)) {
            PrintNotNamedPrinter(lane.prefix);
            LeavePrinterAlone(c, n);
            continue;
        }
        if (SerialShared(c, n)) {
            PlatformSetLinePrefix(lane.prefix);
            RefuseSharedSerial(c, n);
            PlatformSetLinePrefix(nullptr);
            continue;
        }
        PlanPrinter(&lane.plan, c, n, nullptr);
        lane.readyAt = c->clock->getTickCount();
        s->lanes.push_back(lane);
    }
}

// After an interrupt every printer not done with is recorded where it stood; those that may
// still be rewriting their flash are named at the run's end.
void StopLanes(Schedule* s, std::vector<const char*>* rewriting) {
    for (Lane& lane : s->lanes) {
        StopPrinter(&lane.plan, &s->context);
        if (lane.plan.rewriting) rewriting->push_back(lane.prefix);
    }
}

}  // namespace

void RunParallelUpgrade(const UpgradePlan* plan, const PrinterLibrary* lib,
                        const PlatformClock* clock, RunRecord* record) {
    Schedule s;
    BeginRunContext(&s.context, plan, lib, clock, record);
    bool failed = !HoldImages(plan, &s.images);
    if (failed) {
        RecordRunError(record);
    } else {
        const StepResult listed = ListRunPrinters(&s.context);
        failed = listed != kStepDone;
        if (listed == kStepDone) {
            MakeLanes(&s);
            RunLanes(&s);
        }
    }
    ReleaseImages(&s.images);
    std::vector<const char*> rewriting;
    if (RunInterrupted(clock)) StopLanes(&s, &rewriting);
    EndRun(&s.context, failed ? kRunFailed : kRunCompleted, rewriting.data(),
           static_cast<int>(rewriting.size()));
}
