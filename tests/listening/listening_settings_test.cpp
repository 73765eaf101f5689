// PARLOTEX_READ_NEW, PARLOTEX_TRACK, PARLOTEX_ECHO and PARLOTEX_REVIEW_KEYS as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/config/listening_settings.h"
#include "host/terminal/config/settings.h"

namespace host {
namespace {

// Settings are looked up in the list given here, so the tests do not depend on the environment
// they run in.
ListeningSettings read(const std::vector<std::string>& environment, std::vector<std::string>& problems) {
    return readListeningSettings([&environment](const std::string& name) { return settingOf(environment, name); },
                                 problems);
}

// The action's enumerator value is its index in `reviewKeys`; a slot of 0 means that the action
// has no key.
uint16_t keyOf(const ListeningSettings& settings, ReviewAction action) {
    return settings.reviewKeys[static_cast<std::size_t>(action)];
}

TEST(ListeningSettings, OffByDefaultAndTrackingFollowsReadingNew) {
    std::vector<std::string> problems;
    const ListeningSettings none = read({}, problems);
    // The review keys have their default words even now, but these alone do not count as
    // listening.
    EXPECT_FALSE(none.listens());
    EXPECT_EQ(keyOf(none, ReviewAction::previousRow), 0x9700);  // Alt-Home: the keypad's 7
    EXPECT_EQ(keyOf(none, ReviewAction::word), 0x9C00);         // Alt and the keypad's 5
    EXPECT_EQ(keyOf(none, ReviewAction::spell), 0xA300);        // Alt-Del: the keypad's point

    const ListeningSettings reading = read({"PARLOTEX_READ_NEW=on", "PARLOTEX_ECHO=words"}, problems);
    EXPECT_TRUE(reading.readNew);
    EXPECT_TRUE(reading.trackCursor);
    EXPECT_EQ(reading.echo, TypedEcho::words);
    // Tracking follows PARLOTEX_READ_NEW only while PARLOTEX_TRACK is not set: an explicit "off"
    // wins over it, and "yes" below turns tracking on by itself.
    const ListeningSettings notTracking = read({"PARLOTEX_READ_NEW=on", "PARLOTEX_TRACK=off"}, problems);
    EXPECT_FALSE(notTracking.trackCursor);
    EXPECT_TRUE(read({"PARLOTEX_TRACK=yes"}, problems).trackCursor);
    EXPECT_EQ(read({"PARLOTEX_ECHO=characters"}, problems).echo, TypedEcho::characters);
    EXPECT_TRUE(problems.empty());
}

TEST(ListeningSettings, ReviewKeysAreChangedByNameOrTurnedOff) {
    std::vector<std::string> problems;
    // Entries are parted by blanks, and a key's name may be in either case. "none" clears a single
    // action, while "off" in place of the entries clears them all.
    const ListeningSettings changed =
        read({"PARLOTEX_REVIEW_KEYS=row=Alt-F5 spell=alt-j next-word=none"}, problems);
    EXPECT_EQ(keyOf(changed, ReviewAction::row), 0x6C00);
    EXPECT_EQ(keyOf(changed, ReviewAction::spell), 0x2400);
    EXPECT_EQ(keyOf(changed, ReviewAction::nextWord), 0);
    EXPECT_EQ(keyOf(changed, ReviewAction::previousRow), 0x9700);  // the others as they were
    const ListeningSettings off = read({"PARLOTEX_REVIEW_KEYS=off"}, problems);
    for (const uint16_t word : off.reviewKeys) EXPECT_EQ(word, 0);
    EXPECT_TRUE(problems.empty());
}

TEST(ListeningSettings, AMistakeIsSaidAndChangesNothing) {
    // Each case gives exactly one problem, which quotes the faulty part and says what holds
    // instead. An unknown action is quoted with its key, an unknown key by its name alone.
    const struct {
        std::string setting;
        std::string problem;
    } cases[] = {
        {"PARLOTEX_READ_NEW=loud", "PARLOTEX_READ_NEW: \"loud\" is neither on nor off; it is off"},
        {"PARLOTEX_ECHO=lines", "PARLOTEX_ECHO: \"lines\" is neither off, characters nor words; typing is not spoken"},
        {"PARLOTEX_REVIEW_KEYS=row=Alt-F5 spell", "PARLOTEX_REVIEW_KEYS: \"spell\" is not action=key; the review keys are as before"},
        {"PARLOTEX_REVIEW_KEYS=row=Alt-F5 jump=Alt-J", "PARLOTEX_REVIEW_KEYS: \"jump=Alt-J\" is not action=key; the review keys are as before"},
        // A key with a character of its own is the child's.
        {"PARLOTEX_REVIEW_KEYS=row=Alt-F5 spell=x", "PARLOTEX_REVIEW_KEYS: \"x\" is no key's name; the review keys are as before"},
    };
    // The list of problems is new for each case, so a message cannot carry over into the next
    // comparison.
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        const ListeningSettings settings = read({c.setting}, problems);
        EXPECT_EQ(problems, std::vector<std::string>{c.problem}) << c.setting;
        EXPECT_FALSE(settings.readNew);
        EXPECT_EQ(settings.echo, TypedEcho::off);
        // The review key cases begin with a valid "row=Alt-F5", which would give 6C00h. Finding
        // 9800h shows that one bad entry discards the whole setting, the good entries before it
        // included.
        EXPECT_EQ(keyOf(settings, ReviewAction::row), 0x9800) << c.setting;  // Alt-Up, unchanged
    }
}

}  // namespace
}  // namespace host
