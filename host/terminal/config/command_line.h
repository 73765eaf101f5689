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

}  // namespace host
