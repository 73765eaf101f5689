#include "host/terminal/tty/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

struct termios savedSettings;
volatile sig_atomic_t rawModeOn = 0;
int signalWriteEnd = -1;
int signalReadEnd = -1;
char crashBytes[512];
volatile sig_atomic_t crashLength = 0;

void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (signalWriteEnd >= 0) (void)!::write(signalWriteEnd, &byte, 1);
    errno = saved;
}

void onCrash(int number) {
    if (crashLength > 0) (void)!::write(STDOUT_FILENO, crashBytes, static_cast<std::size_t>(crashLength));
    RawMode::restore();
    ::signal(number, SIG_DFL);
    ::raise(number);
}

void restoreAtExit() { RawMode::restore(); }

}  // namespace

bool RawMode::enter() {
    if (rawModeOn) return true;
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedSettings) != 0) return false;
    struct termios raw = savedSettings;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    static bool registered = false;
    if (!registered) {
        std::atexit(restoreAtExit);
        for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(crash, onCrash);
        registered = true;
    }
    // Keys typed ahead stay to be read: the change neither waits nor flushes.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    rawModeOn = 1;
    return true;
}

void RawMode::setCrashBytes(std::string_view bytes) {
    crashLength = 0;
    const std::size_t length = std::min(bytes.size(), sizeof crashBytes);
    std::memcpy(crashBytes, bytes.data(), length);
    crashLength = static_cast<sig_atomic_t>(length);
}

void RawMode::restore() {
    if (!rawModeOn) return;
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &savedSettings);  // what was typed stays for the shell
    rawModeOn = 0;
}

WindowSize terminalSize() {
    struct winsize size {};
    for (const int descriptor : {STDOUT_FILENO, STDIN_FILENO})
        if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            return WindowSize{size.ws_row, size.ws_col};
    return WindowSize{25, 80};
}

void writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                fd_set writable;
                FD_ZERO(&writable);
                FD_SET(descriptor, &writable);
                ::select(descriptor + 1, nullptr, &writable, nullptr, nullptr);
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

int SignalPipe::install() {
    if (signalReadEnd >= 0) return signalReadEnd;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    signalReadEnd = ends[0];
    signalWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGWINCH, SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        ::sigaction(number, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return signalReadEnd;
}

int SignalPipe::take() {
    unsigned char byte = 0;
    return ::read(signalReadEnd, &byte, 1) == 1 ? byte : 0;
}

}  // namespace host
