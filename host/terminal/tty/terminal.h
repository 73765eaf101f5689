// The real terminal: raw mode that is always put back (at exit, on a signal that ends
// the host, on a crash), its size, and writes that go out whole.
#pragma once

#include <string_view>

namespace host {

struct WindowSize {
    int rows, columns;
};

// Raw mode on standard input from the first call of enter() until restore() or the
// end of the process, whichever way it ends. The settings to put back are the ones the
// first call found: raw mode entered again (the host continued after a stop) keeps them.
class RawMode {
  public:
    static bool enter();    // false: standard input is no terminal
    static void restore();  // async-signal-safe; again is harmless
    static bool enterAgain();  // raw mode set again, whoever changed the terminal meanwhile
    static bool on();
    // Bytes written to the terminal first when the host crashes (the child's modes off).
    static void setCrashBytes(std::string_view bytes);
};

WindowSize terminalSize();  // of standard output, or of standard input; 80x25 when neither

// All of `bytes` to the descriptor, across short writes and interruptions.
void writeAll(int descriptor, std::string_view bytes);

// The host's process group has the terminal (or standard input is no terminal).
bool inForeground();

// Stops the host as the signal's own action does, now; returns once it is continued, or
// at once where no stop is allowed (the signal ignored, or no shell to continue it).
// Async-signal-safe.
void stopAs(int number);

// Signals become bytes on a pipe, read by the event loop: SIGWINCH, SIGCHLD, SIGCONT, the
// stop signals a user sends (SIGTSTP, SIGTTIN, SIGTTOU), and every signal that would
// end the host, for it to end as SIGTERM ends it. A stop signal from the terminal itself
// (the host read or set it from the background) stops the host at once, as it would
// without a handler: nothing of the terminal has been touched. SIGPIPE and SIGXFSZ from
// the host's own writes are no more than the write's error. Crash signals put the
// terminal back and end the host as the signal would.
class SignalPipe {
  public:
    static int install();  // the read end
    static int take();     // the next signal number waiting, or 0
    static void uninstall();  // in a new process: the caught signals back to their own action
    static bool endsHost(int number);  // a signal whose own action would end the host
    static int endingCaught();   // a signal came that ends the host: its number, or 0
    static unsigned continues();  // how many times the host was continued (SIGCONT)
};

}  // namespace host
