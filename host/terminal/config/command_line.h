// The host's command line: its arguments joined by blanks are the DOS command tail;
// the words after the one where the option loop meets "R" (RUN) name the program to run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

constexpr std::size_t commandTailRoom = 126;  // DOS's limit, the CR not counted

std::string commandTailOf(const std::vector<std::string>& arguments);

// The words after the "R" word, read the way the option loop reads the tail: option
// characters with their numbers, blanks, and "R" as the first letter of a word ends it.
// nullopt when the loop would not reach an "R" (help, a tool, a refusal, no "R").
std::optional<std::vector<std::string>> programAfterRunWord(const std::vector<std::string>& arguments);

// The words the option loop reads, read as the Linux program's before the installer
// sees them: all of them up to the "R" word (all of them without one), whatever the loop
// would refuse or start on the way. The words after it are the program's own.
std::vector<std::string> optionWords(const std::vector<std::string>& arguments);

// What a GNU program's user means by a word among the options: --help (or -h),
// --version, or a refusal (exit 2) of a word that begins with "--" and is none of ours,
// or of "-" followed by something other than the row it takes (-v, -?). The first such
// word decides; none: the installer reads the words.
struct LinuxOption {
    enum class Kind { help, version, refused };
    Kind kind;
    std::string refusal;  // for refused: the lines for standard error
};
std::optional<LinuxOption> linuxOptionOf(const std::vector<std::string>& arguments);

}  // namespace host
