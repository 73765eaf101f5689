#include "host/terminal/config/command_line.h"

#include <string_view>

namespace host {

namespace {

bool isBlank(unsigned char c) { return c <= 0x20 || c >= 0x80; }
bool isDigitOrComma(char c) { return (c >= '0' && c <= '9') || c == ','; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

std::optional<std::vector<std::string>> programAfterRunWord(const std::vector<std::string>& arguments) {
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
    static constexpr std::string_view numberOptions = "[]S-";
    std::size_t at = 0;
    while (at < tail.size()) {
        const char c = upper(tail[at]);
        if (isBlank(static_cast<unsigned char>(tail[at]))) {
            ++at;
        } else if (c == 'R') {
            return std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(owner[at]) + 1,
                                            arguments.end());
        } else if (numberOptions.find(c) != std::string_view::npos || c == 'M' || c == 'A') {
            ++at;
            while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
            const bool number = at < tail.size() && tail[at] >= '0' && tail[at] <= '9';
            if (!number) return std::nullopt;  // a refusal, the finder or the preview
            while (at < tail.size() && isDigitOrComma(tail[at])) ++at;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace host
