/*
 * Reduces a run's report to one outcome with the counts behind it, and words the reasons of a
 * failed run. JudgeRun clears the verdict, lets CountPrinters sort every detected printer through
 * CountOutcome, and only then decides between completed and failed. DescribeFailedRun works from
 * that verdict and needs the same report, with a plan that is not null.
 */
#include "record/run_verdict.h"

#include <stdio.h>
#include <string.h>

namespace {

// Counts one printer that the run reached by its outcome; answers false for one that did not
// end well.
bool CountOutcome(ReportPrinterOutcome outcome, bool inventory, RunVerdict* verdict) {
    // The same outcome can be good in one kind of run and bad in another: kReportListed ends well
    // only in an inventory, kReportUpgraded only outside one.
    switch (outcome) {
        case kReportPlanned:
            ++verdict->planned;
            return verdict->preview != 0;
        case kReportSkipped:
            ++verdict->skipped;
            return true;
        case kReportUpgraded:
            ++verdict->upgraded;
            return !inventory;
        case kReportIncomplete:
            ++verdict->incomplete;
            return !inventory;
        case kReportCurrent:
            ++verdict->current;
            ++verdict->read;
            return true;
        case kReportListed:
            ++verdict->read;
            return inventory;
        case kReportMismatch:
            // What an inventory found, not a failure of it; after an upgrade, the wrong firmware.
            if (!inventory) return false;
            ++verdict->read;
            return true;
        default:
            // Failed, interrupted, unverified and newer printers have no count of their own; this
            // answer puts them in notDone.
            return false;
    }
}

// toTouch takes in every detected printer that is not skipped. With four detected and three
// reached, one skipped, one upgraded and one failed, and the fourth chosen, toTouch is 3 and
// notDone is 2.
void CountPrinters(const RunReport* report, RunVerdict* verdict) {
    const UpgradePlan* plan = report->plan;
    for (uint16_t n = 0; n < report->detected; ++n) {
        if (n >= report->reached) {
            // Never reached: the run ended before it.
            if (!PrinterChosen(&plan->printers, &report->detectedSerials[n])) {
                // No outcome exists for this printer, so the plan's choice decides whether it was
                // to be touched at all.
                ++verdict->skipped;
                continue;
            }
            ++verdict->toTouch;
            ++verdict->notDone;
            continue;
        }
        const ReportPrinterOutcome outcome = report->printers[n].outcome;
        if (outcome != kReportSkipped) ++verdict->toTouch;
        if (!CountOutcome(outcome, plan->inventory != 0, verdict)) ++verdict->notDone;
    }
    for (int i = 0; i < plan->printers.count; ++i) verdict->missing += report->missing[i] ? 1 : 0;
}

}  // namespace

void JudgeRun(const RunReport* report, ReportRunOutcome ended, RunVerdict* verdict) {
    memset(verdict, 0, sizeof *verdict);
    verdict->outcome = ended;
    if (report == nullptr || report->plan == nullptr) {
        // With nothing to count, even a run said to be completed is judged failed.
        if (ended != kRunInterrupted) verdict->outcome = kRunFailed;
        return;
    }
    verdict->inventory = report->plan->inventory;
    verdict->preview = report->plan->preview;
    verdict->listed = report->listed && !report->startupFailed;
    if (verdict->listed) {
        CountPrinters(report, verdict);
        // An inventory needs no image. For an upgrade this is tested before the empty list, so a
        // run that lacks both is told about the image.
        if (!verdict->inventory && !AnyImageNamed(report->plan)) {
            verdict->want = kWantImage;
        } else if (report->detected == 0) {
            verdict->want = kWantPrinter;
        }
    }
    // This return stands after the counting so that the summary of an interrupted run still has
    // its numbers.
    if (ended == kRunInterrupted) return;
    if (!verdict->listed || report->error.present || verdict->want != kWantNothing) {
        verdict->outcome = kRunFailed;
        return;
    }
    // One named serial that is not connected fails the run even when every connected printer was
    // upgraded.
    const bool allWell = verdict->notDone == 0 && verdict->missing == 0;
    verdict->outcome = allWell && ended == kRunCompleted ? kRunCompleted : kRunFailed;
}

void DescribeFailedRun(const RunReport* report, const RunVerdict* verdict, char* text,
                       size_t size) {
    size_t used = 0;
    const auto add = [&](const char* format, auto... values) {
        if (used >= size) return;
        // snprintf answers the length the whole text would have needed, so after a cut `used` is
        // at least `size` and later calls add nothing.
        const int written = snprintf(text + used, size - used, format, values...);
        if (written > 0) used += static_cast<size_t>(written);
    };
    text[0] = '\0';
    if (verdict->want != kWantNothing) add("%s", RunWantText(verdict->want));
    if (verdict->notDone > 0) {
        const char* notDone = verdict->inventory ? "not read"
                              : verdict->preview ? "would not be upgraded"
                                                 : "not upgraded";
        add("%s%d of %d printer(s) %s", used > 0 ? "; " : "", verdict->notDone, verdict->toTouch,
            notDone);
    }
    const PrinterChoice& choice = report->plan->printers;
    if (verdict->missing == 1) {
        for (int i = 0; i < choice.count; ++i) {
            if (report->missing[i]) {
                add("%s%s named in the settings is not connected", used > 0 ? "; " : "",
                    choice.given[i]);
            }
        }
    } else if (verdict->missing > 1) {
        add("%s%d printers named in the settings are not connected:", used > 0 ? "; " : "",
            verdict->missing);
        const char* joint = " ";
        for (int i = 0; i < choice.count; ++i) {
            if (!report->missing[i]) continue;
            add("%s%s", joint, choice.given[i]);
            joint = ", ";
        }
    }
    // Without a want, an undone printer or a missing serial there is no reason to name, as when
    // the run failed before the printers were listed and the counts are all zero.
    if (used == 0) add("%s", "the run did not go through");
}

const char* RunWantText(RunWant want) {
    switch (want) {
        case kWantImage:
            return "the settings name no image";
        case kWantPrinter:
            return "no printer is connected";
        default:
            return "";
    }
}
