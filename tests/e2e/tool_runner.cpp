#include "tool_runner.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "test_files.h"

namespace {

std::string Setting(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// A Windows program's text output ends its lines in "\r\n"; the texts are the same.
std::string WithUnixLineEnds(std::string text) {
    size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
    return text;
}

const std::string& RunPrefix() {
    static const std::string prefix = Setting("QX40E2E_RUN_PREFIX", "");
    return prefix;
}

}  // namespace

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

size_t ToolCwdExtra() {
    return std::stoul(Setting("QX40E2E_CWD_EXTRA", "0"));
}

ToolResult RunToolIn(const std::string& dir, const std::string& args, const std::string& tool) {
    std::filesystem::create_directories(dir + "/received");
    std::ostringstream command;
    command << "cd '" << dir << "' && QX40SIM_SCENARIO='" << dir << "/scenario.ini' "
            << "QX40SIM_JOURNAL='" << dir << "/journal.txt' "
            << "QX40SIM_RECEIVED='" << dir << "/received' " << RunPrefix() << " '" << tool << "' "
            << args << " > stdout.txt 2> stderr.txt";
    ToolResult result;
    result.exitedZero = std::system(command.str().c_str()) == 0;
    result.out = ReadFile(dir + "/stdout.txt");
    if (!RunPrefix().empty()) result.out = WithUnixLineEnds(result.out);
    result.err = ReadFile(dir + "/stderr.txt");
    return result;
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

std::string CallOf(const std::string& line) {
    return line.substr(3, line.find(' ') - 3);
}
