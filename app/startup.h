// Start-up: from the command line to the hand-over to the upgrade run.
#ifndef QX40_APP_STARTUP_H
#define QX40_APP_STARTUP_H

#include <stdint.h>

#include "platform/platform.h"
#include "record/run_record.h"
#include "settings/upgrade_plan.h"

// 1 when the system belongs to the NT platform family, 0 for the older families and when the
// query fails.
int IsNtPlatform(void);

// Copies `source` into `destination` and cuts it after its last backslash; no backslash gives an
// empty result. Answers 0, with `destination` empty, when `source` does not fit the buffer; 1
// otherwise.
int GetDirectoryPart(char (&destination)[kPathBufferSize], const char* source);

// Appends the command-line argument to the prefix in `settingsName`. Answers 0, leaving the
// prefix as it was, when the whole name would not fit.
int AppendSettingsName(char (&settingsName)[kPathBufferSize], const char* argument);

// The byte length of the image file at `path`: -1 for "None", for a length that cannot be
// determined, for anything but a regular file and for 2 GiB or more; -2 (after printing
// "File Data Open Error \n ") when the file cannot be opened.
int32_t GetImageFileSize(const char* path);

// Start-up stops with the error line `text` (without "Error: "), already printed: the report
// and the summary say so, and that the printers are simulated when the library `bound` (null
// before it is loaded) says so.
void StopAtStartup(RunRecord* record, const UpgradePlan* plan, const BoundLibrary* bound,
                   const char* text);

// 1 when a program started with no argument sits alone on a console of its own, its input and
// its output that console: started from a desktop, whose window closes when it ends.
int StartedAloneOnItsConsole(const ConsoleFacts* facts);

// The whole tool: start-up, the upgrade run and its closing pause. Answers the process exit
// status: 0, unless an exit status is asked for (--exit-status, [REPORT] EXIT_STATUS=1): then 1
// for a run that did not complete; 2 for a call the tool cannot make sense of.
int RunTool(int argc, char** argv);

#endif
