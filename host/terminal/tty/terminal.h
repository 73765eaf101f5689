// The real terminal: raw mode that is always put back (at exit, on a signal that ends
// the host, on a crash), its size, and writes that go out whole.
#pragma once

#include <string_view>

namespace host {

struct WindowSize {
    int rows, columns;
};

// Raw mode on standard input from the first call of enter() until restore() or the
// end of the process, whichever way it ends.
class RawMode {
  public:
    static bool enter();    // false: standard input is no terminal
    static void restore();  // async-signal-safe; again is harmless
    // Bytes written to the terminal first when the host crashes (the child's modes off).
    static void setCrashBytes(std::string_view bytes);
};

WindowSize terminalSize();  // of standard output, or of standard input; 80x25 when neither

// All of `bytes` to the descriptor, across short writes and interruptions.
void writeAll(int descriptor, std::string_view bytes);

// Signals become bytes on a pipe, read by the event loop: SIGWINCH, SIGCHLD, and the
// ones that end the host (SIGHUP, SIGTERM, SIGINT, SIGQUIT). Crash signals put the
// terminal back and end the host as the signal would.
class SignalPipe {
  public:
    static int install();  // the read end
    static int take();     // the next signal number waiting, or 0
};

}  // namespace host
