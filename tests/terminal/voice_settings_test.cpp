// The speech settings: the engine, and the voice, language, rate, pitch and punctuation it
// speaks with; each value that cannot be taken is said, and the engine's own stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/config/settings.h"

namespace host {
namespace {

// Runs one "NAME=value" entry at a time through readSettings, first for the speech engine's kind,
// then for the fields of Voice. Each row gives the value expected in the settings and whether one
// problem is reported, so a refused entry is checked on both sides: the field keeps its unset
// value and the problem says why. noPrograms answers false to each lookup, and the engine names
// are still taken.
bool noPrograms(const std::string&) { return false; }

TEST(VoiceSettings, AnUnknownSpeechEngineIsSaidAndLeavesNoSpeech) {
    // The last row gives an engine name with arguments behind it: the whole value is refused, and
    // the problem has to mention PARLOTEX_VOICE.
    const struct {
        const char* given;
        Destination::Kind kind;
        const char* problem;  // a part of the problem said, or nullptr
    } cases[] = {
        {"PARLOTEX_SPEECH=espeak-ng", Destination::Kind::espeak, nullptr},
        {"PARLOTEX_SPEECH=espeak", Destination::Kind::espeak, nullptr},
        {"PARLOTEX_SPEECH=speech-dispatcher", Destination::Kind::speechDispatcher, nullptr},
        {"PARLOTEX_SPEECH=/tmp/spoken.txt", Destination::Kind::path, nullptr},
        {"PARLOTEX_SPEECH=spd-say", Destination::Kind::none, "PARLOTEX_SPEECH: \"spd-say\" is none of"},
        {"PARLOTEX_SPEECH=festival", Destination::Kind::none, "\"festival\""},
        {"PARLOTEX_SPEECH=espeak-ng -v de", Destination::Kind::none, "PARLOTEX_VOICE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const Settings settings = readSettings({c.given}, noPrograms);
        EXPECT_EQ(settings.speech.kind, c.kind);
        // An ASSERT, since problems[0] is read next: a wrong count ends the test before an empty
        // vector is indexed.
        ASSERT_EQ(settings.problems.size(), c.problem ? 1u : 0u);
        if (c.problem) {
            EXPECT_NE(settings.problems[0].find(c.problem), std::string::npos) << settings.problems[0];
        }
    }
}

TEST(VoiceSettings, EachValueIsTakenOrSaid) {
    // The numbers are taken whole or not at all: -100 is accepted, 101 is out of range, and "40%"
    // is refused for its last character rather than read as 40. An empty value, as in
    // "PARLOTEX_PITCH=", counts as unset and is no problem.
    const struct {
        const char* given;
        bool problem;
        // A plain function pointer is enough because the lambdas capture nothing; each one looks
        // only at the field its row sets.
        void (*check)(const Voice&);
    } cases[] = {
        {"PARLOTEX_RATE=40", false, [](const Voice& v) { EXPECT_EQ(v.rate, 40); }},
        {"PARLOTEX_RATE=-100", false, [](const Voice& v) { EXPECT_EQ(v.rate, -100); }},
        {"PARLOTEX_RATE=101", true, [](const Voice& v) { EXPECT_FALSE(v.rate); }},
        {"PARLOTEX_RATE=fast", true, [](const Voice& v) { EXPECT_FALSE(v.rate); }},
        {"PARLOTEX_RATE=40%", true, [](const Voice& v) { EXPECT_FALSE(v.rate); }},
        {"PARLOTEX_PITCH=-20", false, [](const Voice& v) { EXPECT_EQ(v.pitch, -20); }},
        {"PARLOTEX_PITCH=", false, [](const Voice& v) { EXPECT_FALSE(v.pitch); }},
        {"PARLOTEX_PUNCTUATION=most", false,
         [](const Voice& v) { EXPECT_EQ(v.punctuation, Voice::Punctuation::most); }},
        {"PARLOTEX_PUNCTUATION=loud", true, [](const Voice& v) { EXPECT_FALSE(v.punctuation); }},
        {"PARLOTEX_LANGUAGE=en-gb", false, [](const Voice& v) { EXPECT_EQ(v.language, "en-gb"); }},
        {"PARLOTEX_LANGUAGE=de DE", true, [](const Voice& v) { EXPECT_EQ(v.language, ""); }},
        {"PARLOTEX_VOICE=English (Great Britain)", false,
         [](const Voice& v) { EXPECT_EQ(v.name, "English (Great Britain)"); }},
        {"PARLOTEX_VOICE=en\x1b[2J", true, [](const Voice& v) { EXPECT_EQ(v.name, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const Settings settings = readSettings({c.given}, noPrograms);
        // Checked before the ASSERT below, so a wrong value is reported even when the count of
        // problems is wrong too.
        c.check(settings.voice);
        ASSERT_EQ(settings.problems.size(), c.problem ? 1u : 0u);
        if (c.problem) {
            // Cuts the entry at its first "=": "PARLOTEX_RATE=101" gives "PARLOTEX_RATE", and the
            // problem has to begin with "PARLOTEX_RATE: ".
            const std::string name = std::string(c.given).substr(0, std::string(c.given).find('='));
            // rfind with position 0 can match only at the start of the text.
            EXPECT_EQ(settings.problems[0].rfind(name + ": ", 0), 0u) << settings.problems[0];
        }
    }
}

}  // namespace
}  // namespace host
