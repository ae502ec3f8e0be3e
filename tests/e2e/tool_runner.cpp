/*
 * Runs the tool under test through shell command lines and gathers what it leaves in the test's
 * folder. RunToolIn blocks until the tool ends, while StartToolIn leaves it in the background, to
 * be followed by AwaitCalls and SignalTool and collected by FinishTool. The background calls share
 * no memory with the tool: they poll pid.txt, status.txt and journal.txt in that folder, so two
 * runs at once need two folders. The remaining functions turn journals into comparable call lists
 * and ask outside programs for schema faults and checksums.
 */
#include "e2e/tool_runner.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/test_files.h"

namespace {

// A variable that is set but empty counts as unset, so the fallback applies to both.
std::string Setting(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// A Windows program's text output ends its lines in "\r\n"; the texts are the same.
std::string WithUnixLineEnds(std::string text) {
    // One pass over the text: in "a\r\r\nb" only the second "\r" goes, and a "\r" without "\n"
    // after it stays.
    size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
    return text;
}

// The environment is read at the first call and kept, so changing the variable later in the
// process has no effect.
const std::string& RunPrefix() {
    static const std::string prefix = Setting("QX40E2E_RUN_PREFIX", "");
    return prefix;
}

// Each run's lock of the printers lies in its own folder, so that the tests' runs side by side
// never keep each other out (on Windows the lock is the Wine prefix's, whose runs go one at a
// time).
std::string SimulatorEnvironment(const std::string& dir) {
    return "QX40SIM_SCENARIO='" + dir + "/scenario.ini' QX40SIM_JOURNAL='" + dir +
           "/journal.txt' QX40SIM_RECEIVED='" + dir + "/received' XDG_RUNTIME_DIR='" + dir + "'";
}

// Each test keeps its history in its own folder, never in the user's: the Linux build's state
// folder, and the Windows build's ProgramData (which scripts/wine-run hands to Wine).
std::string HistoryEnvironment(const std::string& dir) {
    // The single quotes also keep the shell from taking the backslashes of a converted path as
    // escapes.
    return "XDG_STATE_HOME='" + dir + "/state' ProgramData='" + AsToolSeesIt(dir + "/state") + "'";
}

// The first line of a file, once the file holds a whole one.
bool ReadLine(const std::string& path, std::string* line) {
    const std::string text = ReadFile(path);
    // The shell creates a file before echo writes into it, so a file without a newline is treated
    // as not ready and `line` is left alone.
    const size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    *line = text.substr(0, end);
    return true;
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The background shell writes status.txt only after its wait for the tool is over, so a whole line
// there means the end.
bool Ended(const RunningTool& tool) {
    std::string status;
    return ReadLine(tool.dir + "/status.txt", &status);
}

}  // namespace

std::string SimulatorEnvironmentOf(const std::string& dir) {
    return SimulatorEnvironment(dir) + " " + HistoryEnvironment(dir);
}

// Must agree with HistoryEnvironment, which points the tool's state folder at `dir`/state.
std::string HistoryPathOf(const std::string& dir) {
    return dir + "/state/qx40fwup/history.jsonl";
}

// Only the tool's path is quoted; the prefix and `args` are left for the shell to split into
// words.
std::string ToolCommandLine(const std::string& args, const std::string& tool) {
    return RunPrefix() + " '" + tool + "' " + args;
}

const std::string& ToolPath() {
    static const std::string path = Setting("QX40E2E_TOOL", QX40_TOOL);
    return path;
}

const std::string& LibraryName() {
    static const std::string name = Setting("QX40E2E_LIBRARY_NAME", QX40_LIBRARY_NAME);
    return name;
}

const std::string& PartialLibraryPath() {
    static const std::string path = Setting("QX40E2E_PARTIAL_LIBRARY", QX40_PARTIAL_LIBRARY);
    return path;
}

bool IsTwinRun() {
    return !RunPrefix().empty();
}

// In a twin run "/tmp/t1" becomes "Z:\tmp\t1"; otherwise the path comes back unchanged.
std::string AsToolSeesIt(std::string path) {
    if (!IsTwinRun()) return path;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "Z:" + path;
}

size_t ToolCwdExtra() {
    return std::stoul(Setting("QX40E2E_CWD_EXTRA", "0"));
}

ToolResult RunToolIn(const std::string& dir, const std::string& args, const std::string& tool,
                     const std::string& environment) {
    // Creates `dir` as well when it is missing, which the command's cd relies on.
    std::filesystem::create_directories(dir + "/received");
    std::ostringstream command;
    // The further environment comes after the simulator's because the shell lets the later of two
    // assignments to one name win.
    command << "cd '" << dir << "' && " << SimulatorEnvironmentOf(dir) << " " << environment << " "
            << RunPrefix() << " '" << tool << "' " << args << " > stdout.txt 2> stderr.txt";
    ToolResult result;
    const int waited = std::system(command.str().c_str());
    // Tests the whole wait status: a value of 9 would give a status of 0 below, yet is no success.
    result.exitedZero = waited == 0;
    result.status = (waited >> 8) & 0xFF;  // the shell's own exit status, the tool's
    result.out = ReadFile(dir + "/stdout.txt");
    if (!RunPrefix().empty()) result.out = WithUnixLineEnds(result.out);
    result.err = ReadFile(dir + "/stderr.txt");
    return result;
}

RunningTool StartToolIn(const std::string& dir, const std::string& args) {
    std::filesystem::create_directories(dir + "/received");
    // Files left by an earlier run in this folder would pass for this run's pid, or for its end,
    // before the new shell has written anything.
    std::filesystem::remove(dir + "/pid.txt");
    std::filesystem::remove(dir + "/status.txt");
    // The inner subshell becomes the tool by exec, so its pid is the tool's; the outer one
    // waits for it and keeps its exit status.
    std::ostringstream command;
    // The trailing "&" puts the whole group in the background, so std::system returns at once and
    // its result says nothing about the tool.
    command << "cd '" << dir << "' && { ( export " << SimulatorEnvironmentOf(dir) << "; exec "
            << RunPrefix() << " '" << ToolPath() << "' " << args
            << " > stdout.txt 2> stderr.txt ) & echo $! > pid.txt; wait $!; "
            << "echo $? > status.txt; } > /dev/null 2>&1 &";
    RunningTool tool{dir, ""};
    if (std::system(command.str().c_str()) != 0) return tool;
    // 30000 pauses of 2 ms allow at least a minute; after that the pid stays empty and SignalTool
    // does nothing.
    for (int i = 0; i < 30000 && !ReadLine(dir + "/pid.txt", &tool.pid); ++i) Pause();
    return tool;
}

// Counts over the whole journal at each look, not from the previous call: to wait for two more
// calls after three, pass 5.
bool AwaitCalls(const RunningTool& tool, const std::string& call, int count) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
        int seen = 0;
        for (const std::string& line : JournalLines(tool.dir)) {
            if (CallOf(line) == call) ++seen;
        }
        // Tested before the tool's end, so calls already seen are enough even if the tool has
        // finished since.
        if (seen >= count) return true;
        if (Ended(tool)) return false;
        Pause();
    }
    return false;
}

void SignalTool(const RunningTool& tool, const char* name) {
    if (tool.pid.empty()) return;
    const std::string command = std::string("kill -") + name + " " + tool.pid;
    std::system(command.c_str());
}

FinishedTool FinishTool(const RunningTool& tool, int limitSeconds) {
    FinishedTool finished{ToolResult{"", "", false, -1}, -1};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (!Ended(tool) && std::chrono::steady_clock::now() < limit) Pause();
    std::string status;
    // The file decides, not the clock: a tool that ended just as the limit passed still gives its
    // real status.
    if (!ReadLine(tool.dir + "/status.txt", &status)) {
        // After the kill, the loop waits for the shell to record the end, so the output is read
        // once the tool is gone. The recorded 137 (128 + 9) is not used; the status stays -1.
        SignalTool(tool, "KILL");
        while (!Ended(tool)) Pause();
    } else {
        finished.status = std::stoi(status);
    }
    finished.result.out = ReadFile(tool.dir + "/stdout.txt");
    if (!RunPrefix().empty()) finished.result.out = WithUnixLineEnds(finished.result.out);
    finished.result.err = ReadFile(tool.dir + "/stderr.txt");
    finished.result.exitedZero = finished.status == 0;
    finished.result.status = finished.status;
    return finished;
}

std::vector<std::string> JournalLines(const std::string& dir) {
    std::istringstream journal(ReadFile(dir + "/journal.txt"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(journal, line)) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// "PrnSendData 4096" gives "PrnSendData"; a line without a space is returned whole, since substr
// accepts npos as a length.
std::string CallOf(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// Single spaces and none at the ends, the same form that Download and Poll build, so the strings
// compare directly.
std::string JournalCalls(const std::string& dir) {
    std::string calls;
    for (const std::string& line : JournalLines(dir)) {
        calls += (calls.empty() ? "" : " ") + CallOf(line);
    }
    return calls;
}

namespace {

std::string CheckerSays(const std::string& arguments) {
#if defined(QX40_CHECK_REPORT)
    const std::string command = std::string(QX40_CHECK_REPORT) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "check-report cannot be started";
    std::string said;
    char chunk[512];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) said.append(chunk, got);
    // A checker that fails silently still yields a text, because callers take an empty answer for
    // a pass.
    if (pclose(pipe) != 0 && said.empty()) said = "check-report failed";
    return said;
#else
    (void)arguments;
    return "";
#endif
}

}  // namespace

std::string SchemaFaults(const std::string& path) {
    return CheckerSays("'" + path + "'");
}

std::string HistoryFaults(const std::string& path) {
    return CheckerSays("--history '" + path + "'");
}

std::string Sha256Sum(const std::string& path) {
    FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr) return "";
    char digest[65] = {};
    // sha256sum prints the digest first, so 64 bytes suffice; for an unreadable file it prints
    // none on standard output and the answer is empty. The 65th byte stays zero as the terminator.
    const size_t got = fread(digest, 1, 64, pipe);
    pclose(pipe);
    return got == 64 ? std::string(digest) : "";
}

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Download(2) is kFind, PrnStartDownload, PrnSendData twice, PrnEndDownload and PrnClose. Each
// repeated piece brings its own leading space, so zero sends leave no double space.
std::string Download(int sends) {
    return kFind + " PrnStartDownload" + Repeat(" PrnSendData", sends) + " PrnEndDownload PrnClose";
}

std::string Poll(int queries) {
    return kFind + Repeat(" PrnGetStatus", queries) + " PrnClose";
}
