#include "host/terminal/config/command_line.h"

#include <string_view>

namespace host {

namespace {

bool isBlank(unsigned char c) { return c <= 0x20 || c >= 0x80; }
bool isDigitOrComma(char c) { return (c >= '0' && c <= '9') || c == ','; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t endOfWord(const std::string& tail, std::size_t at) {
    while (at < tail.size() && tail[at] != ' ') ++at;
    return at;
}

}  // namespace

std::string commandTailOf(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail += ' ';
        tail += argument;
    }
    if (tail.size() > commandTailRoom) tail.resize(commandTailRoom);
    return tail;
}

namespace {

// The index of the word in which the option loop meets "R". Strict: nullopt when the
// loop would end before it (a refusal, the finder, the preview); otherwise the rest of
// such a word is passed over ("--version" holds no RUN) and the loop followed on, as far
// as an "R" or the tail's end.
std::optional<std::size_t> runWordOf(const std::vector<std::string>& arguments, bool strict) {
    // The joined tail, and for each of its characters the argument it came from.
    std::string tail;
    std::vector<std::size_t> owner;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            tail += ' ';
            owner.push_back(i);
        }
        tail += arguments[i];
        owner.insert(owner.end(), arguments[i].size(), i);
    }
    static constexpr std::string_view optionLetters = "[]S-MA";
    std::size_t at = 0;
    while (at < tail.size()) {
        const char c = upper(tail[at]);
        if (isBlank(static_cast<unsigned char>(tail[at]))) {
            ++at;
        } else if (c == 'R') {
            return owner[at];
        } else if (optionLetters.find(c) != std::string_view::npos) {
            const std::size_t letter = at++;
            while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
            const bool number = at < tail.size() && tail[at] >= '0' && tail[at] <= '9';
            if (!number && strict) return std::nullopt;  // a refusal, the finder or the preview
            if (!number) at = endOfWord(tail, letter);  // "M RUN": the next word is read again
            while (at < tail.size() && isDigitOrComma(tail[at])) ++at;
        } else if (strict) {
            return std::nullopt;
        } else {
            at = endOfWord(tail, at);
        }
    }
    return std::nullopt;
}

constexpr const char* helpHint = "Try 'parlotex --help' for more information.\n";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::vector<std::string>> programAfterRunWord(const std::vector<std::string>& arguments) {
    const auto runWord = runWordOf(arguments, true);
    if (!runWord) return std::nullopt;
    return std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(*runWord) + 1, arguments.end());
}

std::vector<std::string> optionWords(const std::vector<std::string>& arguments) {
    const std::size_t count = runWordOf(arguments, false).value_or(arguments.size());
    return std::vector<std::string>(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<LinuxOption> linuxOptionOf(const std::vector<std::string>& arguments) {
    for (const std::string& word : optionWords(arguments)) {
        if (word == "--help" || word == "-h") return LinuxOption{LinuxOption::Kind::help, {}};
        if (word == "--version") return LinuxOption{LinuxOption::Kind::version, {}};
        if (word.rfind("--", 0) == 0)
            return LinuxOption{LinuxOption::Kind::refused, "parlotex: unknown option '" + word + "'\n" + helpHint};
        // "-" takes a number, after blanks if need be ("- 5"); a letter or a sign is a
        // GNU short option that PARLOTEX does not have.
        if (word.size() >= 2 && word[0] == '-' && !isDigit(word[1]) && word[1] != ' ' && word[1] != '\t')
            return LinuxOption{LinuxOption::Kind::refused,
                               "parlotex: unknown option '" + word + "'\n"
                               "The - option takes the menu's top row, 1 to 80: "
                               "-5 opens the menu on row 5.\n" +
                                   std::string(helpHint)};
    }
    return std::nullopt;
}

}  // namespace host
