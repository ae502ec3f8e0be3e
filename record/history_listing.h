// qx40fwup --history [SERIAL]: the last image steps the history on this computer holds, one line
// each, for a technician who asks what a printer took and when.
#ifndef QX40_RECORD_HISTORY_LISTING_H
#define QX40_RECORD_HISTORY_LISTING_H

#include "settings/printer_choice.h"

enum { kListedSteps = 20 };

// Prints the last kListedSteps image steps of the history at its place on this computer, or of
// the printers `only` names together (null: every printer), oldest first, under a header line;
// one line when it holds none. Answers the exit status: 0, or 1 when the history cannot be read.
int PrintHistory(const PrinterChoice* only);

#endif
