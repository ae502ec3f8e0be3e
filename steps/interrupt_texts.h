// What the tool says when it is interrupted: at once, from the interrupt itself, and when the run
// has stopped.
#ifndef QX40_STEPS_INTERRUPT_TEXTS_H
#define QX40_STEPS_INTERRUPT_TEXTS_H

// Each notice starts on a line of its own, so that no progress line is written over.
inline constexpr char kInterruptNotice[] =
    "\nInterrupted: the upgrade stops at the next safe point.\n";
inline constexpr char kTransferInterruptNotice[] =
    "\nInterrupted: the image being sent is completed first. Do not unplug the printer.\n";

inline constexpr char kStoppedLine[] = "The upgrade was stopped.\n";
inline constexpr char kInventoryStoppedLine[] = "The inventory was stopped.\n";
inline constexpr char kPlanStoppedLine[] = "The plan was stopped.\n";
// Said of each printer that may still be rewriting when the run stops, after the printer's name
// as the run names it ("The printer ", "No2 [QX4A0245] ").
inline constexpr char kStillRewritingText[] =
    "may still be rewriting its firmware: keep it powered on until it has finished.\n";

#endif
