// The command line: arguments joined into the DOS command tail, and the program named
// after the RUN word, found the way the option loop reads the tail.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/terminal/config/command_line.h"

namespace host {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, TheProgramIsWhatFollowsTheRunWord) {
    const struct {
        Words arguments;
        std::optional<Words> program;
    } cases[] = {
        {{"RUN"}, Words{}},
        {{"run", "vim", "notes.txt"}, Words{"vim", "notes.txt"}},
        {{"R", "less", "-R", "file"}, Words{"less", "-R", "file"}},
        {{"Rabbit", "top"}, Words{"top"}},                           // any word beginning with R
        {{"-5", "A23", "RUN", "psql", "-d", "shop"}, Words{"psql", "-d", "shop"}},
        {{"[", "2", "]22", "M49,000", "RUN", "sh"}, Words{"sh"}},   // numbers after blanks
        {{"-5A23R", "mc"}, Words{"mc"}},                            // options need no blanks
        {{}, std::nullopt},                                          // the help listing
        {{"M"}, std::nullopt},                                       // the hot-key finder
        {{"A", "RUN", "vim"}, std::nullopt},                         // the preview: R never read
        {{"S", "RUN"}, std::nullopt},                                // a refusal
        {{"X", "RUN"}, std::nullopt},                                // an unknown parameter
        {{"-5"}, std::nullopt},                                      // installs, nothing named
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& word : c.arguments) shown += "[" + word + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(programAfterRunWord(c.arguments), c.program);
    }
}

TEST(CommandLine, TheOptionWordsEndAtTheRunWordWhateverTheLoopWouldRefuseOnTheWay) {
    const struct {
        Words arguments;
        Words options;
    } cases[] = {
        {{"-5", "RUN", "ls", "--help"}, {"-5"}},      // the program's words are its own
        {{"--version"}, {"--version"}},                // no R word inside a refused word
        {{"--bogus", "RUN", "vim"}, {"--bogus"}},
        {{"X", "RUN", "vim"}, {"X"}},                  // past what the loop refuses
        {{"M", "run", "top", "-v"}, {"M"}},            // past the finder
        {{"-5A23R", "mc"}, {}},                        // the R word is the first
        {{"-5", "A23"}, {"-5", "A23"}},                // no R word: all of them
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& word : c.arguments) shown += "[" + word + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(optionWords(c.arguments), c.options);
    }
}

TEST(CommandLine, TheTailIsTheArgumentsJoinedByBlanksAsDosHoldsIt) {
    EXPECT_EQ(commandTailOf({"-5", "A23", "RUN", "vim"}), "-5 A23 RUN vim");
    EXPECT_EQ(commandTailOf({}), "");
    const std::string longWord(200, 'x');
    EXPECT_EQ(commandTailOf({"RUN", longWord}).size(), commandTailRoom);
}

}  // namespace
}  // namespace host
