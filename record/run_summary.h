// The verdict at the end of a run, for the technician who reads only the last lines: one line
// per printer in the report's own words, the serials named but not connected, the warnings about
// the settings, and one last line that says how the run went. Printed when the settings ask for
// it ([REPORT] SUMMARY=1).
#ifndef QX40_RECORD_RUN_SUMMARY_H
#define QX40_RECORD_RUN_SUMMARY_H

#include "record/run_report.h"

// Prints the summary of the run `report` tells, whose outcome is final, when its plan asks
// for one.
void PrintRunSummary(const RunReport* report);

#endif
