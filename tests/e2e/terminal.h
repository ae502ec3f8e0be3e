// The built tool in a terminal of its own, as a window started from a desktop gets one: a pane
// of a private tmux server, whose screen, title and keys the test reads and types.
#ifndef QX40_TESTS_E2E_TERMINAL_H
#define QX40_TESTS_E2E_TERMINAL_H

#include <string>

#include "e2e/tool_runner.h"

struct Terminal {
    std::string server;  // the private server's socket name
    bool started;
};

// True when tmux is at hand.
bool TerminalAvailable();

// Starts `tool args` in `dir` as the pane's own program (no shell stays before it), with the
// simulator's environment as RunToolIn gives it and the further `environment` ("NAME=value").
Terminal StartInTerminal(const std::string& dir, const std::string& args,
                         const std::string& tool = ToolPath(), const std::string& environment = "");

// What the pane shows now, and its title.
std::string TerminalScreen(const Terminal& terminal);
std::string TerminalTitle(const Terminal& terminal);

// Waits until the pane shows `text`; false after `seconds` without it.
bool AwaitScreen(const Terminal& terminal, const std::string& text, int seconds);

// Types `keys` as tmux's send-keys names them ("Enter", "C-c").
void TypeKeys(const Terminal& terminal, const std::string& keys);

// Sends signal `name` ("HUP", "TERM") to the pane's program, as the system does when its window
// goes away.
void SignalTerminal(const Terminal& terminal, const std::string& name);

// The exit status of the pane's program once it has ended, within `seconds` (128 and the
// signal's number when a signal ended it); -1 while it runs.
int AwaitExit(const Terminal& terminal, int seconds);

// Ends the server and everything in it.
void CloseTerminal(const Terminal& terminal);

#endif
