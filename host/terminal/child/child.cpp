/*
 * Starts other programs with fork and exec, either in a pseudo-terminal whose master side the host
 * keeps, or with a text fed through a pipe, or in place of this process. Each route builds its
 * argument array first, then resets the signals in the process that is about to become the
 * program. The Child that startChild returns is what the resizing and suspend checks work on
 * afterwards. Nothing here waits for a process: the caller collects the wait status and can turn
 * it into a shell's exit code with exitCodeOf.
 */
#include "host/terminal/child/child.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/terminal/tty/terminal.h"

namespace host {

namespace {

// The pointers borrow the text of `program`, so its strings must stay alive and unchanged until
// the exec. The null at the end is how execvp finds the end of the list.
std::vector<char*> argumentsOf(const std::vector<std::string>& program) {
    std::vector<char*> arguments;
    for (const std::string& word : program) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

// In a new process: signals as a fresh program expects them.
void defaultSignals() {
    SignalPipe::uninstall();
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) ::signal(number, SIG_DFL);
    // A blocked signal stays blocked across exec, so without an empty mask the new program could
    // miss signals it relies on.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

std::optional<Child> startChild(const std::vector<std::string>& program, WindowSize size,
                                const std::vector<std::string>& extraEnvironment) {
    struct winsize window {};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    int master = -1, slave = -1;
    // The size goes in when the pair is made, so the program reads the right rows and columns from
    // its very first query.
    if (::openpty(&master, &slave, nullptr, nullptr, &window) != 0) return std::nullopt;
    const std::vector<char*> arguments = argumentsOf(program);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(master);
        ::close(slave);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(master);
        defaultSignals();
        // login_tty starts a new session, makes the slave its controlling terminal and puts it on
        // descriptors 0, 1 and 2. The error message below therefore appears in the
        // pseudo-terminal, which is why it ends with "\r\n".
        if (::login_tty(slave) != 0) ::_exit(126);
        for (const std::string& entry : extraEnvironment) ::putenv(const_cast<char*>(entry.c_str()));
        ::execvp(arguments[0], arguments.data());
        // Kept at once, because fprintf may change errno before the exit code is worked out from
        // it.
        const int problem = errno;
        std::fprintf(stderr, "parlotex: %s: %s\r\n", arguments[0], std::strerror(problem));
        ::_exit(exitCodeOfProblem(problem));
    }
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // The caller now owns both: the descriptor to close and the process to wait for.
    return Child{pid, master};
}

namespace {

int fileProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode) || ::access(path.c_str(), X_OK) != 0) return EACCES;
    return 0;
}

}  // namespace

int programProblem(const std::string& name) {
    if (name.empty()) return ENOENT;
    if (name.find('/') != std::string::npos) return fileProblem(name);
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    int problem = ENOENT;
    // `<=` lets an empty last entry be seen: "/bin:" has size 5, the first round ends at 4, and
    // the second starts at 5 with an empty folder, which stands for the current directory.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const int here = fileProblem((folder.empty() ? "." : folder) + "/" + name);
        if (here == 0) return 0;
        if (here == EACCES) problem = EACCES;  // as execvp reports it when nothing runs
        start = end + 1;
    }
    return problem;
}

// The signals are reset in this very process, so when the exec fails and this returns, the caller
// goes on with default signal handling.
void replaceWith(const std::vector<std::string>& program) {
    const std::vector<char*> arguments = argumentsOf(program);
    defaultSignals();
    ::execvp(arguments[0], arguments.data());
}

void resizeChild(const Child& child, WindowSize size) {
    struct winsize window {};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    ::ioctl(child.master, TIOCSWINSZ, &window);  // the kernel sends the child SIGWINCH
}

namespace {

// The signals `pid` ignores or catches, from the kernel's account of it.
bool handlesSignal(pid_t pid, int number) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) return true;  // not known: left to the child
    unsigned long long ignored = 0, caught = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // A line that doesn't match leaves the number as it was, so both masks can be tried on
        // each line.
        std::sscanf(line, "SigIgn: %llx", &ignored);
        std::sscanf(line, "SigCgt: %llx", &caught);
    }
    std::fclose(status);
    // Signal n is bit n - 1 of the mask: SIGTSTP, 20 on most Linux machines, is tested as bit 19.
    return ((ignored | caught) >> (number - 1) & 1) != 0;
}

}  // namespace

bool suspendFallsToHost(const Child& child, char typed) {
    struct termios settings {};
    if (::tcgetattr(child.master, &settings) != 0) return false;
    const cc_t suspend = settings.c_cc[VSUSP];
    // With ISIG off, as in a full-screen editor's raw mode, the character is plain input and stops
    // nothing.
    if (!(settings.c_lflag & ISIG) || suspend == _POSIX_VDISABLE || static_cast<cc_t>(typed) != suspend) return false;
    // When a shell has put a job in the foreground, the group in front is the job's and not the
    // child's, so the answer is false and the terminal's own stop works.
    return ::tcgetpgrp(child.master) == child.pid && !handlesSignal(child.pid, SIGTSTP);
}

// A program killed by SIGKILL (9) gives 128 + 9 = 137.
int exitCodeOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

bool runWithInput(const std::vector<std::string>& program, const std::string& input) {
    // True says only that the process was made; a missing program still counts as started.
    return startWithInput(program, input) > 0;
}

pid_t startWithInput(const std::vector<std::string>& program, const std::string& input) {
    if (program.empty()) return -1;
    int ends[2];
    // Close-on-exec keeps the program from holding the pipe's write end itself, which would stop
    // it from ever seeing the end of its input. The copy that dup2 makes on standard input does
    // not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    const std::vector<char*> arguments = argumentsOf(program);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (pid == 0) {
        defaultSignals();
        ::dup2(ends[0], STDIN_FILENO);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    writeAll(ends[1], input);
    ::close(ends[1]);
    return pid;
}

}  // namespace host
