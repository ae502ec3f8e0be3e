// The console's control events as the Windows build handles them, open to the tests: Wine cannot
// raise the close, log-off and shut-down events at a console program, so the tests call the
// handler as the system would.
#ifndef QX40_PLATFORM_CONSOLE_EVENTS_H
#define QX40_PLATFORM_CONSOLE_EVENTS_H

// The events, by Windows' own values.
enum ConsoleEvent {
    kConsoleCtrlC = 0,
    kConsoleCtrlBreak = 1,
    kConsoleClose = 2,
    kConsoleLogoff = 5,
    kConsoleShutdown = 6,
};

// The handler the system calls on its own thread: 1 when the event was taken (it then counts as
// an interrupt), 0 for one the tool leaves to the system.
int PlatformHandleConsoleEvent(unsigned long event);

// The part of the handler that, for the events after which the system ends the process, holds
// the process until the tool's thread is done. Null puts the real one back.
void PlatformSetConsoleEventHold(void (*hold)(void));

#endif
