#include "upgrade/printer_plan.h"

#include <string.h>

#include "steps/error_text.h"
#include "steps/firmware_check.h"
#include "steps/printer_listing.h"

namespace {

// There is no bounds check: the array has room for the longest plan, which is a selection, a
// version check, two steps for each kind and a readout. Another step in PlanPrinter needs a larger
// kMaxPlanSteps.
void Add(PrinterPlan* printer, PlanStepKind what, ImageKind kind) {
    printer->steps[printer->stepCount++] = PlanStep{what, kind};
}

// The printer is done with: `early` when a failure or an interrupt ended it before its readout.
void Finish(PrinterPlan* printer, const RunContext* run, ReportPrinterOutcome outcome, bool early) {
    printer->at = printer->stepCount;
    printer->outcome = outcome;
    printer->endedEarly = early ? 1 : 0;
    // An interrupt leaves a printer that took an image rewriting on its own.
    if (outcome != kReportPrinterInterrupted) printer->rewriting = 0;
    if (!early && printer->doneLine != nullptr) PlatformPrint("%s", printer->doneLine);
    RecordPrinterEnd(run->record, printer->n, outcome);
}

// On to the next step; past the last, a printer without a readout took a partial set.
void Advance(PrinterPlan* printer, const RunContext* run) {
    ++printer->at;
    // In a plan of 5 steps, ending the step at index 4 makes `at` 5, and the printer ends here.
    if (printer->at >= printer->stepCount) Finish(printer, run, kReportIncomplete, false);
}

void EndImageStep(PrinterPlan* printer, const RunContext* run, PlanStep step, StepResult result) {
    RunRecord* record = run->record;
    const uint16_t n = printer->n;
    if (step.what == kPlanTransfer) {
        if (result == kStepDone) {
            RecordStepSent(record, n, step.kind);
            printer->rewriting = 1;
            Advance(printer, run);
            return;
        }
        if (result == kStepFailed) RecordStepFailed(record, n, step.kind);
        RecordStepEnd(record, n, step.kind, result);
    } else {
        if (result == kStepDone) {
            RecordStepEnd(record, n, step.kind, result);
            printer->rewriting = 0;
            Advance(printer, run);
            return;
        }
        // The image was sent whole: a failed rewrite is the step's error, the step stays sent.
        if (result == kStepFailed) RecordPrinterFailure(record, n, ImageKindName(step.kind));
        RecordStepEnd(record, n, step.kind, result);
    }
    Finish(printer, run, result == kStepFailed ? kReportPrinterFailed : kReportPrinterInterrupted,
           true);
}

PrinterAtHand AtHand(const PrinterPlan* printer, const RunContext* run) {
    return PrinterAtHand{run->plan, run->lib, run->clock, printer->serial};
}

}  // namespace

int PrinterNamed(const RunContext* run, uint16_t n) {
    return PrinterChosen(&run->plan->printers, ListEntry(&run->list, n));
}

void LeavePrinterAlone(const RunContext* run, uint16_t n) {
    RecordPrinterReached(run->record, n, ListEntry(&run->list, n));
    RecordPrinterEnd(run->record, n, kReportSkipped);
}

namespace {

// The printers of the listing that show the serial of printer n, n among them, in list order.
int PrintersWithSerialOf(const RunContext* run, uint16_t n, uint16_t* numbers) {
    // `numbers` needs room for run->count entries. A listed printer matches itself, so the count
    // is at least 1; when printers 0 and 2 show one serial, the answer for either is 2 and
    // `numbers` holds 0 and 2.
    const PrinterSerial* serial = ListEntry(&run->list, n);
    int count = 0;
    for (uint16_t i = 0; i < run->count; ++i) {
        if (memcmp(ListEntry(&run->list, i)->bytes, serial->bytes, kSerialLength) == 0) {
            numbers[count++] = i;
        }
    }
    return count;
}

}  // namespace

int SerialShared(const RunContext* run, uint16_t n) {
    uint16_t numbers[kMaxPrinters];
    return PrintersWithSerialOf(run, n, numbers) > 1 ? 1 : 0;
}

void RefuseSharedSerial(const RunContext* run, uint16_t n) {
    uint16_t numbers[kMaxPrinters];
    const int count = PrintersWithSerialOf(run, n, numbers);
    const PrinterSerial* serial = ListEntry(&run->list, n);
    RecordPrinterReached(run->record, n, serial);
    PrintSharedSerial(numbers, count, serial, run->plan->inventory);
    RecordPrinterFailure(run->record, n, "selection");
    RecordPrinterEnd(run->record, n, kReportPrinterFailed);
}

int RewritesHalfWrittenKind(const RunContext* run, uint16_t n) {
    const UpgradePlan* plan = run->plan;
    if (plan->inventory || plan->preview || !PrinterNamed(run, n) || SerialShared(run, n)) {
        return 0;
    }
    const unsigned unfinished = UnfinishedKinds(run->record, ListEntry(&run->list, n));
    for (int k = 0; k < kImageKindCount; ++k) {
        if ((unfinished & (1u << k)) != 0 &&
            SlotNamesImage(PlanSlotConst(plan, static_cast<ImageKind>(k)))) {
            return 1;
        }
    }
    return 0;
}

// The order of the checks decides the record: a printer that is not named and also shares a serial
// is skipped, not failed. A named one is refused even when its double is not named, because the
// comparison covers the whole listing.
int SetAsidePrinter(const RunContext* run, uint16_t n) {
    if (!PrinterNamed(run, n)) {
        char name[64];
        SerialLineName(&run->list, n, name, sizeof name);
        PlatformPrint("\n");
        PrintNotNamedPrinter(name);
        LeavePrinterAlone(run, n);
        return 1;
    }
    if (!SerialShared(run, n)) return 0;
    PlatformPrint("\n");
    RefuseSharedSerial(run, n);
    return 1;
}

void PlanPrinter(PrinterPlan* printer, const RunContext* run, uint16_t n, const char* doneLine) {
    memset(printer, 0, sizeof *printer);
    printer->n = n;
    printer->serial = ListEntry(&run->list, n);
    printer->doneLine = doneLine;
    // Until it ends, a printer stands as the run would leave it if it stopped now.
    printer->outcome = kReportPrinterInterrupted;
    printer->halfWritten = UnfinishedKinds(run->record, printer->serial);
    RecordPrinterReached(run->record, n, printer->serial);
    const UpgradePlan* plan = run->plan;
    Add(printer, kPlanSelection, kImageUsb);
    if (AnyVersionExpected(&plan->versions)) Add(printer, kPlanVersionCheck, kImageUsb);
    bool allNamed = true;
    bool anyNamed = false;
    for (int k = 0; k < kImageKindCount; ++k) {
        const ImageKind kind = static_cast<ImageKind>(k);
        if (!SlotNamesImage(PlanSlotConst(plan, kind))) {
            Add(printer, kPlanNotNamed, kind);
            allNamed = false;
            continue;
        }
        Add(printer, kPlanTransfer, kind);
        Add(printer, kind == kImageUsb ? kPlanCountdown : kPlanRewriteWait, kind);
        anyNamed = true;
    }
    printer->fullSet = allNamed ? 1 : 0;
    if (WantsReadBack(plan, allNamed, anyNamed)) Add(printer, kPlanReadBack, kImageUsb);
}

PlanStep CurrentStep(const PrinterPlan* printer) {
    // No array entry is read past the end. This answer also stops the loop in SkipKindsNotNamed
    // when the last kinds have no image.
    if (printer->at >= printer->stepCount) return PlanStep{kPlanFinished, kImageUsb};
    return printer->steps[printer->at];
}

int PrinterFinished(const PrinterPlan* printer) {
    return printer->at >= printer->stepCount ? 1 : 0;
}

void BeginStep(PrinterPlan* printer, const RunContext* run) {
    ForgetReportedFailure();
    const PlanStep step = CurrentStep(printer);
    if (step.what != kPlanTransfer) return;
    RecordStepBegun(run->record, printer->n, step.kind);
}

void EndStep(PrinterPlan* printer, const RunContext* run, StepResult result) {
    const PlanStep step = CurrentStep(printer);
    switch (step.what) {
        case kPlanTransfer:
        case kPlanCountdown:
        case kPlanRewriteWait:
            EndImageStep(printer, run, step, result);
            return;
        case kPlanSelection:
            if (result == kStepFailed) RecordPrinterFailure(run->record, printer->n, "selection");
            break;
        default:
            break;
    }
    if (result == kStepDone) {
        Advance(printer, run);
    } else {
        Finish(printer, run,
               result == kStepFailed ? kReportPrinterFailed : kReportPrinterInterrupted, true);
    }
}

void SkipKindsNotNamed(PrinterPlan* printer, const RunContext* run) {
    while (CurrentStep(printer).what == kPlanNotNamed) Advance(printer, run);
}

void RunVersionCheck(PrinterPlan* printer, const RunContext* run) {
    BeginStep(printer, run);
    const PrinterAtHand at = AtHand(printer, run);
    uint8_t* record = printer->before;
    const StepResult read = ReadVersionsBeforeImages(&at, record);
    if (read == kStepInterrupted) {
        Finish(printer, run, kReportPrinterInterrupted, true);
        return;
    }
    printer->versionsRead = read == kStepDone ? 1 : 0;
    if (!printer->versionsRead) {
        Advance(printer, run);
        return;
    }
    RecordVersionsBefore(run->record, printer->n, record);
    const ReportPrinterOutcome outcome = JudgeVersionsBeforeImages(printer, run, record);
    if (outcome == kReportPlanned) {
        Advance(printer, run);
        return;
    }
    if (outcome == kReportCurrent) PrintLeftCurrent();
    Finish(printer, run, outcome, false);
}

void RunReadBack(PrinterPlan* printer, const RunContext* run) {
    BeginStep(printer, run);
    const PrinterAtHand at = AtHand(printer, run);
    uint8_t record[kEngineInfoLength];
    int verified = 1;
    const ReportPrinterOutcome done = printer->fullSet ? kReportUpgraded : kReportIncomplete;
    ReportPrinterOutcome outcome = kReportPrinterInterrupted;
    switch (ReadBackPrinter(&at, printer->fullSet != 0, record, &verified)) {
        case kStepDone:
            outcome = RecordCheckedFirmware(run, printer->n, record, verified, done);
            break;
        case kStepFailed:
            RecordPrinterFailure(run->record, printer->n, "readout");
            // The readout ran; the run goes on. With expected versions nothing proves them.
            outcome = AnyVersionExpected(&run->plan->versions) ? kReportUnverified : done;
            break;
        default:
            break;
    }
    Finish(printer, run, outcome, false);
}

ReportPrinterOutcome JudgeVersionsBeforeImages(const PrinterPlan* printer, const RunContext* run,
                                               const uint8_t* record) {
    const UpgradePlan* plan = run->plan;
    if (RefuseDowngrade(plan, record, printer->name, printer->halfWritten)) {
        RecordVersionsRead(run->record, printer->n, record);
        RecordPrinterFailure(run->record, printer->n, "check");
        return kReportNewer;
    }
    // A version read from a half-written printer proves nothing: it takes its images again.
    if (plan->versions.skipCurrent && printer->halfWritten == 0 &&
        ShowsEveryExpectedVersion(plan, record)) {
        RecordVersionsRead(run->record, printer->n, record);
        return kReportCurrent;
    }
    return kReportPlanned;
}

void EndPrinter(PrinterPlan* printer, const RunContext* run, ReportPrinterOutcome outcome) {
    Finish(printer, run, outcome, false);
}

ReportPrinterOutcome RecordCheckedFirmware(const RunContext* run, uint16_t n, const uint8_t* record,
                                           int verified, ReportPrinterOutcome done) {
    RecordVersionsRead(run->record, n, record);
    if (verified) return done;
    RecordPrinterFailure(run->record, n, "check");
    return kReportMismatch;
}

void StopPrinter(PrinterPlan* printer, const RunContext* run) {
    if (PrinterFinished(printer)) return;
    // Only a step whose image rewrites is under way between the printer's steps: every other
    // step ended within the step that began it.
    if (printer->rewriting) {
        RecordStepEnd(run->record, printer->n, CurrentStep(printer).kind, kStepInterrupted);
    }
    Finish(printer, run, kReportPrinterInterrupted, true);
}
