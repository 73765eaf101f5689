// The host's settings from the environment: how files keep their text, whether the menu
// speaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/config/settings.h"

namespace host {
namespace {

// Feeds literal environment lists to readSettings from two tables and compares the flag it returns
// and the number of problems it reports. Both tests pass noPrograms as the second argument, which
// answers false for each name, so this lookup finds nothing whatever the machine running the tests
// has installed. A refused value has to leave its flag false and add exactly one problem.
bool noPrograms(const std::string&) { return false; }

struct TextCase {
    std::vector<std::string> environment;
    bool dosText;
    bool problem;
};

TEST(HostSettings, FilesAreLinuxTextUnlessDosIsAskedAndAnUnknownValueIsSaid) {
    const TextCase cases[] = {
        {{}, false, false},
        {{"PARLOTEX_TEXT=utf-8"}, false, false},
        {{"PARLOTEX_TEXT=dos"}, true, false},
        {{"PARLOTEX_TEXT=latin1"}, false, true},
    };
    for (const TextCase& c : cases) {
        const Settings settings = readSettings(c.environment, noPrograms);
        // The first row's list is empty, so element 0 may not be read there; its failures are
        // labelled "unset".
        const std::string given = c.environment.empty() ? "unset" : c.environment[0];
        EXPECT_EQ(settings.dosText, c.dosText) << given;
        EXPECT_EQ(settings.problems.size(), c.problem ? 1u : 0u) << given;
        if (c.problem) {
            EXPECT_NE(settings.problems[0].find("latin1"), std::string::npos);
        }
    }
}

TEST(HostSettings, TheMenuSpeaksOnlyWhenAskedAndAnUnknownValueIsSaid) {
    // The first row sets only the speech engine: that alone leaves menuSpeech false.
    const struct {
        const char* given;
        bool menuSpeech;
        bool problem;
    } cases[] = {
        {"PARLOTEX_SPEECH=espeak-ng", false, false}, {"PARLOTEX_MENU_SPEECH=on", true, false},
        {"PARLOTEX_MENU_SPEECH=off", false, false},  {"PARLOTEX_MENU_SPEECH=loud", false, true},
    };
    for (const auto& c : cases) {
        const Settings settings = readSettings({c.given}, noPrograms);
        EXPECT_EQ(settings.menuSpeech, c.menuSpeech) << c.given;
        EXPECT_EQ(settings.problems.size(), c.problem ? 1u : 0u) << c.given;
    }
}

}  // namespace
}  // namespace host
