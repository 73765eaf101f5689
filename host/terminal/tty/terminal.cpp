/*
 * Keeps the process-wide state of the real terminal: raw mode on standard input, and the signals
 * that reach the host. Signal handlers are given no context, so the saved settings, the pipe ends
 * and the flags are globals. A caught signal becomes one byte on a non-blocking pipe, read back
 * with take(); signals that end the host and SIGCONT are also noted in flags, which a full pipe
 * cannot lose. The crash handlers go in with the first successful pass through RawMode::enter(),
 * once there are settings to put back.
 */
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
bool settingsSaved = false;
volatile sig_atomic_t rawModeOn = 0;
volatile sig_atomic_t continuedCount = 0;
volatile sig_atomic_t endingSignal = 0;
pid_t ownProcess = 0;
int signalWriteEnd = -1;
int signalReadEnd = -1;
char crashBytes[512];
volatile sig_atomic_t crashLength = 0;

// Signals whose own action ends the program, that anyone may send: the host ends on each
// as on SIGTERM. The real-time signals are added at run time.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGXFSZ,   SIGIO,   SIGPWR,  SIGSTKFLT, SIGPIPE};
constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// The write end does not block, so a full pipe drops the byte instead of hanging the handler.
// Linux signal numbers go up to 64 and fit in a byte.
void passOn(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    if (signalWriteEnd >= 0) (void)!::write(signalWriteEnd, &byte, 1);
}

void onSignal(int number, siginfo_t* info, void*) {
    // The calls below may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    // The kernel's answer to a write of the host's own (a closed pipe, a file too large).
    const bool ownWrite = (number == SIGPIPE || number == SIGXFSZ) && info->si_code == SI_USER &&
                          info->si_pid == ownProcess;
    // Job control from the terminal: sent by the kernel, not by a user.
    const bool fromTerminal = (number == SIGTTIN || number == SIGTTOU || number == SIGTSTP) &&
                              info->si_code == SI_KERNEL;
    if (number == SIGCONT) continuedCount = continuedCount + 1;
    if (!ownWrite && SignalPipe::endsHost(number)) endingSignal = number;
    if (fromTerminal) stopAs(number);
    else if (!ownWrite) passOn(number);
    errno = saved;
}

// The raised signal stays blocked while this handler runs; it takes effect on return, with the
// default action, so the parent sees the crash's own status.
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
    if (!::isatty(STDIN_FILENO)) return false;
    // Saved once only: after a stop the terminal may hold another program's settings, and those
    // must not become what restore() puts back.
    if (!settingsSaved && ::tcgetattr(STDIN_FILENO, &savedSettings) != 0) return false;
    settingsSaved = true;
    struct termios raw = savedSettings;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    static bool registered = false;
    if (!registered) {
        std::atexit(restoreAtExit);
        for (const int crash : crashSignals) ::signal(crash, onCrash);
        registered = true;
    }
    // Keys typed ahead stay to be read: the change neither waits nor flushes.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    rawModeOn = 1;
    return true;
}

void RawMode::setCrashBytes(std::string_view bytes) {
    // Length 0 while the bytes are copied: a crash in between then writes none rather than a
    // mixture. Bytes beyond the buffer's 512 are cut off.
    crashLength = 0;
    const std::size_t length = std::min(bytes.size(), sizeof crashBytes);
    std::memcpy(crashBytes, bytes.data(), length);
    crashLength = static_cast<sig_atomic_t>(length);
}

bool RawMode::enterAgain() {
    // enter() would return at once while the flag is set.
    rawModeOn = 0;
    return enter();
}

bool RawMode::on() { return rawModeOn != 0; }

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
            // The descriptor may be non-blocking, a mode that belongs to the open file and is
            // shared with whoever else holds it; wait for room instead of spinning.
            if (errno == EAGAIN) {
                fd_set writable;
                FD_ZERO(&writable);
                FD_SET(descriptor, &writable);
                ::select(descriptor + 1, nullptr, &writable, nullptr, nullptr);
                continue;
            }
            // Any other error drops the rest, and the caller is not told.
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

bool inForeground() {
    const pid_t owner = ::tcgetpgrp(STDIN_FILENO);
    return owner < 0 || owner == ::getpgrp();
}

void stopAs(int number) {
    struct sigaction own {}, plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(number, &plain, &own);
    if (own.sa_handler == SIG_IGN) {  // ignored by whoever started the host: no stop
        ::sigaction(number, &own, nullptr);
        return;
    }
    // Inside its own handler the signal is blocked: a raise would stay pending until that handler
    // was back in place, and run it again instead of stopping the host. Unblocked, the stop
    // happens at the raise.
    sigset_t just, before;
    sigemptyset(&just);
    sigaddset(&just, number);
    ::sigprocmask(SIG_UNBLOCK, &just, &before);
    ::raise(number);  // stopped here, unless the process group is orphaned
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(number, &own, nullptr);
}

int SignalPipe::install() {
    if (signalReadEnd >= 0) return signalReadEnd;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    signalReadEnd = ends[0];
    signalWriteEnd = ends[1];
    // Set before any handler goes in, since onSignal compares the sender with it.
    ownProcess = ::getpid();
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    const auto handle = [&action](int number) {
        // A signal ignored by whoever started the host (nohup) stays ignored.
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
        ::sigaction(number, &action, nullptr);
    };
    // Caught even when inherited as ignored: with SIGCHLD ignored the kernel would keep no exit
    // status of a child to wait for.
    for (const int number : {SIGWINCH, SIGCHLD, SIGCONT}) ::sigaction(number, &action, nullptr);
    for (const int number : endingSignals) handle(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handle(number);
    for (const int number : stopSignals) handle(number);
    return signalReadEnd;
}

// Ignored signals are left alone, and exec keeps them so: a program started under nohup still
// ignores SIGHUP.
void SignalPipe::uninstall() {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    const auto reset = [&plain](int number) {
        struct sigaction now {};
        if (::sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) ::sigaction(number, &plain, nullptr);
    };
    for (const int number : {SIGWINCH, SIGCHLD, SIGCONT}) reset(number);
    for (const int number : endingSignals) reset(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) reset(number);
    for (const int number : stopSignals) reset(number);
}

bool SignalPipe::endsHost(int number) {
    for (const int ending : endingSignals)
        if (number == ending) return true;
    return number >= SIGRTMIN && number <= SIGRTMAX;
}

// Reading does not clear it, and a later ending signal replaces an earlier one.
int SignalPipe::endingCaught() { return endingSignal; }

unsigned SignalPipe::continues() { return static_cast<unsigned>(continuedCount); }

// The read end does not block: an empty pipe gives 0, which is no signal's number, so a caller can
// loop until then.
int SignalPipe::take() {
    unsigned char byte = 0;
    return ::read(signalReadEnd, &byte, 1) == 1 ? byte : 0;
}

}  // namespace host
