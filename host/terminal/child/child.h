// The program the host runs: in a pseudo-terminal of its own, as the session leader
// with the pseudo-terminal as its controlling terminal.
#pragma once

#include <errno.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "host/terminal/tty/terminal.h"

namespace host {

struct Child {
    pid_t pid = -1;
    int master = -1;  // the pseudo-terminal's master side, non-blocking
};

// Starts `program` (looked up on PATH) with `extraEnvironment` added; nullopt and
// errno set when the pseudo-terminal or the process could not be made. A program
// that cannot be executed ends with status 126, one that is missing with 127, as in a
// shell.
std::optional<Child> startChild(const std::vector<std::string>& program, WindowSize size,
                                const std::vector<std::string>& extraEnvironment);

// Whether `name` can be run as execvp would find it: 0, or the errno execvp would give
// (ENOENT when missing, EACCES when there but not executable).
int programProblem(const std::string& name);

// A shell's exit code for a program that could not be run with `problem`.
inline int exitCodeOfProblem(int problem) { return problem == ENOENT || problem == ENOTDIR ? 127 : 126; }

// Runs `program` in place of this process, as execvp; returns only when it cannot.
void replaceWith(const std::vector<std::string>& program);

void resizeChild(const Child& child, WindowSize size);

// `typed` is the suspend character of the child's terminal (Ctrl-Z) and would stop its
// foreground program, which no terminal may stop: the program is the session's leader
// and leaves SIGTSTP to its own action. Without the host between, the program would stop; the host stops for it.
// (The session leader's process group has no parent in the session: a stop from its
// terminal is thrown away.)
bool suspendFallsToHost(const Child& child, char typed);

// A wait status as a shell's exit code: the exit status, or 128 + the signal.
int exitCodeOf(int waitStatus);

// Runs `program` without a shell, `input` on its standard input; does not wait for it.
bool runWithInput(const std::vector<std::string>& program, const std::string& input);
// The same, giving its process id (-1 when it could not start) for a caller that learns
// how it ended (a program that is missing ends with status 127).
pid_t startWithInput(const std::vector<std::string>& program, const std::string& input);

}  // namespace host
