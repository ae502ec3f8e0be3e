// Running the built tool in a test's folder, with the simulator's journal and saved images.
#ifndef QX40_TESTS_E2E_TOOL_RUNNER_H
#define QX40_TESTS_E2E_TOOL_RUNNER_H

#include <stddef.h>

#include <string>
#include <vector>

// The tool under test: the build's own, or (for the twin run of a Windows build under Wine)
// the one the environment names, with what goes with it.
const std::string& ToolPath();
const std::string& LibraryName();
const std::string& PartialLibraryPath();
// How much longer the working directory is as the tool sees it ("Z:" under Wine).
size_t ToolCwdExtra();

// True when the tool under test is a Windows build run under Wine.
bool IsTwinRun();

// A path as the tool sees it: under Wine on drive Z:, with backslashes.
std::string AsToolSeesIt(std::string path);

struct ToolResult {
    std::string out;  // standard output, with Unix line ends
    std::string err;  // standard error: the tool writes none, a sanitizer would
    bool exitedZero;
    int status;  // the exit status, as a shell reports it
};

// The environment of a run in `dir`, as "NAME=value ..." for a shell: the simulator's, the
// history's place and the folder of the run's lock (XDG_RUNTIME_DIR), all in the test's own
// folder.
std::string SimulatorEnvironmentOf(const std::string& dir);

// The history file of runs in `dir` at its default place.
std::string HistoryPathOf(const std::string& dir);

// The shell's command line that starts the tool under test with `args` (under Wine for a
// Windows build).
std::string ToolCommandLine(const std::string& args, const std::string& tool = ToolPath());

// Runs `tool args` in `dir` (with the further `environment`, "NAME=value ...", which may set
// again what the simulator's environment sets), with the simulator reading `dir`/scenario.ini,
// journalling into `dir`/journal.txt and saving images into `dir`/received.
ToolResult RunToolIn(const std::string& dir, const std::string& args,
                     const std::string& tool = ToolPath(), const std::string& environment = "");

// A tool started in the background by StartToolIn, in `dir`.
struct RunningTool {
    std::string dir;
    std::string pid;  // the process, as the shell knows it
};

// Starts `tool args` in `dir` as RunToolIn does, without waiting for it.
RunningTool StartToolIn(const std::string& dir, const std::string& args);

// Waits until the journal holds `count` calls of `call` ("PrnSendData", ...). Answers false when
// the tool ended first or nothing came for a minute.
bool AwaitCalls(const RunningTool& tool, const std::string& call, int count);

// Sends the signal `name` ("INT", "TERM") to the tool.
void SignalTool(const RunningTool& tool, const char* name);

struct FinishedTool {
    ToolResult result;
    int status;  // the exit status as a shell reports it (128 + n: ended by signal n)
};

// Waits for the tool to end; a tool that has not ended within `limitSeconds` fails the wait
// (status -1) and is killed.
FinishedTool FinishTool(const RunningTool& tool, int limitSeconds);

// The journal's call lines (fleet notes left out).
std::vector<std::string> JournalLines(const std::string& dir);

// "PrnOpen", "PrnSendData", ...: the operation of a journal line, named as in the operations
// list (and so as the unit tests' fake library logs it).
std::string CallOf(const std::string& line);

// The operations the journal in `dir` recorded, separated by spaces.
std::string JournalCalls(const std::string& dir);

// `text` `times` times over.
std::string Repeat(const std::string& text, int times);

// What scripts/check-report says against the report at `path`: empty when it passes the
// published schema, or when this build has no checker (no python3-jsonschema).
std::string SchemaFaults(const std::string& path);

// The same for a history (JSON lines) against docs/history.schema.json.
std::string HistoryFaults(const std::string& path);

// The SHA-256 of the file at `path` as sha256sum gives it: 64 lower-case hex digits.
std::string Sha256Sum(const std::string& path);

// Library calls of the run's groups, as JournalCalls shows them.
inline const std::string kEnumerate = "PrnOpen PrnGetPrinterList PrnClose";
inline const std::string kSelect = "PrnOpen PrnSelectByNumber PrnClose";
inline const std::string kFind = "PrnOpen PrnGetPrinterList PrnSelectBySerial";
std::string Download(int sends);
std::string Poll(int queries);

#endif
