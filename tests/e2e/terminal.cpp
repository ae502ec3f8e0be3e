#include "e2e/terminal.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/tool_runner.h"

namespace {

// What `command` printed on its standard output.
std::string Output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string text;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
    pclose(pipe);
    return text;
}

std::string Tmux(const Terminal& terminal, const std::string& arguments) {
    return "tmux -L '" + terminal.server + "' " + arguments;
}

}  // namespace

bool TerminalAvailable() {
    return std::system("command -v tmux > /dev/null 2>&1") == 0;
}

Terminal StartInTerminal(const std::string& dir, const std::string& args, const std::string& tool,
                         const std::string& environment) {
    static int count = 0;
    Terminal terminal{"qx40e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count), false};
    // The pane's shell gives way to the tool, which then leads the pane's session as a program
    // started in a window of its own does; the pane stays when it ends, to tell its status.
    const std::string command = "cd '" + dir + "' && export " + SimulatorEnvironmentOf(dir) + " " +
                                environment + " && exec " + ToolCommandLine(args, tool);
    const std::string start =
        Tmux(terminal,
             "-f /dev/null start-server \\; set-option -g remain-on-exit on \\; "
             "new-session -d -x 100 -y 60 \"" +
                 command + "\"");
    terminal.started = std::system(start.c_str()) == 0;
    return terminal;
}

std::string TerminalScreen(const Terminal& terminal) {
    return Output(Tmux(terminal, "capture-pane -p -J"));
}

std::string TerminalTitle(const Terminal& terminal) {
    std::string title = Output(Tmux(terminal, "display-message -p '#{pane_title}'"));
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

bool AwaitScreen(const Terminal& terminal, const std::string& text, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        if (TerminalScreen(terminal).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void TypeKeys(const Terminal& terminal, const std::string& keys) {
    std::system(Tmux(terminal, "send-keys " + keys).c_str());
}

void SignalTerminal(const Terminal& terminal, const std::string& name) {
    std::system(("kill -" + name + " $(" + Tmux(terminal, "display-message -p '#{pane_pid}'") +
                 ") > /dev/null 2>&1")
                    .c_str());
}

int AwaitExit(const Terminal& terminal, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        const std::string state = Output(Tmux(
            terminal, "display-message -p '#{pane_dead} #{pane_dead_status} #{pane_dead_signal}'"));
        // tmux may tell that the pane has died a moment before it tells how.
        const size_t space = state.find(' ', 2);
        const bool told = state.compare(0, 2, "1 ") == 0 && space != std::string::npos &&
                          (isdigit(static_cast<unsigned char>(state[2])) ||
                           isdigit(static_cast<unsigned char>(state[space + 1])));
        if (!told) {
            // A dead pane whose status tmux has not taken yet: its server may have missed the
            // child's signal, so it is sent again.
            if (state.compare(0, 2, "1 ") == 0) {
                std::system(("kill -CHLD $(" + Tmux(terminal, "display-message -p '#{pid}'") +
                             ") > /dev/null 2>&1")
                                .c_str());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Ended by a signal: 128 and its number, as a shell tells it.
        const int signal = std::atoi(state.c_str() + space + 1);
        return signal != 0 ? 128 + signal : std::atoi(state.c_str() + 2);
    }
    return -1;
}

void CloseTerminal(const Terminal& terminal) {
    std::system((Tmux(terminal, "kill-server") + " > /dev/null 2>&1").c_str());
}
