// The listener over a real screen model fed the child's bytes: when it speaks, what, and
// at which urgency. Time is handed to it, so no test waits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/terminal/listening/listener.h"

namespace host {
namespace {

using Clock = Listener::Clock;
using namespace std::chrono_literals;

// The low byte is the key's character and the high byte its scan code. Arrows and Alt keys have a
// zero low byte, while Backspace carries 08h and Enter 0Dh.
constexpr uint16_t leftKey = 0x4B00, upKey = 0x4800, downKey = 0x5000, backspaceKey = 0x0E08, enterKey = 0x1C0D;
constexpr uint16_t altHome = 0x9700, altUp = 0x9800;

class ListenerTest : public ::testing::Test {
  protected:
    // A small screen of 6 rows and 30 columns, so rows below the text stay empty. It is declared
    // before the listener made from it and therefore destroyed after it.
    ListenerTest() : screen(6, 30, nullptr) {}

    // May be called again within a test: the new listener replaces the old one, but the screen and
    // `said` keep what they hold.
    void start(ListeningSettings settings) {
        listener = std::make_unique<Listener>(screen, settings, [this](const std::string& text, SpeechPriority p) {
            said.emplace_back(text, p);
        });
    }
    // Sets only two of the review keys; the other slots stay as a default ListeningSettings has
    // them.
    static ListeningSettings listening(TypedEcho echo = TypedEcho::off) {
        ListeningSettings settings;
        settings.readNew = settings.trackCursor = true;
        settings.echo = echo;
        settings.reviewKeys[static_cast<std::size_t>(ReviewAction::previousRow)] = altHome;
        settings.reviewKeys[static_cast<std::size_t>(ReviewAction::row)] = altUp;
        return settings;
    }
    // The child writes `bytes` at `at`; the model takes them at once.
    void child(const std::string& bytes, Clock::time_point at) {
        // The listener is told before the model takes the bytes, so at this call the screen still
        // shows what was there before them.
        listener->childWrote(at);
        screen.childOutput(bytes);
    }
    void key(uint16_t word, const std::string& bytes, bool hidden = false) { listener->keyToChild(word, bytes, hidden); }
    // `due` called as the session calls it: when dueAt has come.
    void runUntil(Clock::time_point until) {
        // Each deadline is handed over as its own time, not as `until`, and one that falls exactly
        // on `until` still runs. The loop ends only if `due` moves the deadline on or removes it.
        while (const auto at = listener->dueAt()) {
            if (*at > until) return;
            listener->due(*at);
        }
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& [text, priority] : said) out.push_back(text);
        return out;
    }

    ScreenModel screen;
    std::unique_ptr<Listener> listener;
    std::vector<std::pair<std::string, SpeechPriority>> said;
    // Read once for each test; every later moment is an offset from it, so the real clock's pace
    // plays no part.
    const Clock::time_point t0 = Clock::now();
};

TEST_F(ListenerTest, NewOutputIsSpokenOnceTheChildHasPausedAndThenNotAgain) {
    start(listening());
    child("$ ", t0);
    runUntil(t0 + 1s);
    ASSERT_EQ(texts(), std::vector<std::string>{"$"});
    said.clear();

    // Each key is reported before its echo, the order in which a real child answers. The echoed
    // "ls" must not turn up in the text spoken below.
    for (const char c : std::string("ls")) {
        key(static_cast<uint16_t>(c), std::string(1, c));
        child(std::string(1, c), t0 + 2s);  // the echo
    }
    key(enterKey, "\r");
    child("\r\nalpha  beta\r\n", t0 + 2s + 10ms);
    child("$ ", t0 + 2s + 50ms);
    // The pause counts from the last output, at 50 ms, not from the first at 10 ms: one
    // millisecond before settleTime has passed since then, all is still silent.
    runUntil(t0 + 2s + 50ms + Listener::settleTime - 1ms);
    EXPECT_TRUE(said.empty()) << "spoken before the child paused";
    ASSERT_FALSE(listener->dueAt() > std::optional<Clock::time_point>(t0 + 2s + 50ms + Listener::settleTime));
    runUntil(t0 + 3s);
    // Both stretches of output come as one text: rows are joined by a line feed and the two blanks
    // inside "alpha  beta" are spoken as one.
    EXPECT_EQ(said, (std::vector<std::pair<std::string, SpeechPriority>>{{"alpha beta\n$", SpeechPriority::text}}));
    EXPECT_FALSE(listener->dueAt()) << "a timer with nothing to speak";

    said.clear();
    child("\x1b[H\x1b[2J$ ls\r\nalpha  beta\r\n$ ", t0 + 4s);  // drawn again, the same
    runUntil(t0 + 5s);
    EXPECT_TRUE(said.empty());
}

TEST_F(ListenerTest, TypedCharactersAndWordsAreEchoedAtOnceAndAPasswordIsNot) {
    start(listening(TypedEcho::characters));
    key('a', "a");
    key(0x3920, " ");
    key(0x2E, "\x2E");  // not a tracked key: 2Eh is the character '.'
    key(0x1E00, "", true);
    key('s', "s", true);  // the child's terminal echoes nothing: a password
    // Nothing ran the timer here, so the echo is spoken within the key call itself. The two hidden
    // keys add nothing, and a space is named "blank".
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "blank", "."}));
    EXPECT_EQ(said[0].second, SpeechPriority::key);

    said.clear();
    start(listening(TypedEcho::words));
    // In words mode a word waits for the key that ends it: the space speaks "cat". Backspace then
    // takes the x off "nox", w makes it "now", and Enter speaks that.
    for (const char c : std::string("cat nox")) key(static_cast<uint16_t>(c), std::string(1, c));
    key(backspaceKey, "\x7f");
    key('w', "w");
    key(enterKey, "\r");
    EXPECT_EQ(texts(), (std::vector<std::string>{"cat", "now"}));
}

TEST_F(ListenerTest, ACursorKeySpeaksWhatItReachedOnceTheChildAnswered) {
    start(listening());
    child("$ echo abc", t0);
    runUntil(t0 + 1s);
    said.clear();

    // After "$ echo abc" the cursor is in column 10, counted from 0. The child's "\b" moves it to
    // column 9, where the "c" stands, and that is what is spoken.
    key(leftKey, "\x1b[D");
    EXPECT_EQ(listener->dueAt(), std::nullopt) << "no timer before the child answers";
    child("\b", t0 + 2s);
    EXPECT_EQ(listener->dueAt(), t0 + 2s + Listener::trackTime);
    runUntil(t0 + 2s + Listener::trackTime);
    EXPECT_EQ(said, (std::vector<std::pair<std::string, SpeechPriority>>{{"c", SpeechPriority::key}}));

    key(backspaceKey, "\x7f");  // deletes "b": readline moves back and redraws the rest
    // The cursor goes back from column 9 to 8, "c" and a blank are drawn over "bc", and two more
    // steps back end in column 8. That cell now holds "c", yet "b" is expected: the character
    // deleted, not the one the cursor reached.
    child("\bc \b\b", t0 + 3s);
    runUntil(t0 + 4s);
    EXPECT_EQ(texts(), (std::vector<std::string>{"c", "b"})) << "the redraw is no new text";

    key(leftKey, "\x1b[D");  // a child that rings the bell and stays: nothing
    child("\a", t0 + 5s);
    runUntil(t0 + 6s);
    EXPECT_EQ(texts().size(), 2u);
}

TEST_F(ListenerTest, UpAndDownSpeakTheRowReached) {
    start(listening());
    child("one\r\ntwo\r\nthree\x1b[1;1H", t0);
    runUntil(t0 + 1s);
    said.clear();
    const std::pair<uint16_t, const char*> moves[] = {{downKey, "\x1b[2;1H"}, {downKey, "\x1b[3;1H"}, {upKey, "\x1b[2;1H"}};
    auto at = t0 + 2s;
    for (const auto& [word, answer] : moves) {
        key(word, word == upKey ? "\x1b[A" : "\x1b[B");
        child(answer, at);
        // Moves `at` on by a second for the next key as well, so each row is spoken before the
        // next key is typed.
        runUntil(at += 1s);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"two", "three", "two"}));
    key(downKey, "\x1b[B");
    key(downKey, "\x1b[B");  // typed before the child answered the first: only the last is heard
    child("\x1b[3;1H\x1b[4;1H", at);
    runUntil(at + 1s);
    // The child's two answers arrive together and leave the cursor on the fourth row, which is
    // empty and so spoken as "blank".
    EXPECT_EQ(texts().back(), "blank");
}

TEST_F(ListenerTest, ReviewKeysAreTakenOnlyInTalkModeAndStartAtTheCursor) {
    start(listening());
    child("top row\r\n$ here", t0);
    runUntil(t0 + 1s);
    said.clear();
    EXPECT_FALSE(listener->reviewKey(altUp, false));
    EXPECT_FALSE(listener->reviewKey(0x9900, true)) << "no action of its own";
    EXPECT_TRUE(listener->reviewKey(altUp, true));
    EXPECT_TRUE(listener->reviewKey(altHome, true));
    // The review is already on the top row, so it stays there and says "top" instead of reading
    // the row again.
    EXPECT_TRUE(listener->reviewKey(altHome, true));
    // The key is refused, and the call also drops the review's place: the next Alt-Up reads "$
    // here" at the cursor again, not "top row".
    EXPECT_FALSE(listener->reviewKey(altHome, false));  // TALK mode ended
    EXPECT_TRUE(listener->reviewKey(altUp, true));      // and the next one starts again
    EXPECT_EQ(texts(), (std::vector<std::string>{"$ here", "top row", "top", "$ here"}));
    // Reviewing moves a place of its own; the child's cursor stays on the second row.
    EXPECT_EQ(screen.childCursor().row, 1);
}

// Output, a typed character and an answered cursor key each get their chance to set a timer or
// speak, and with default settings none does.
TEST_F(ListenerTest, WithReadingNewOffNothingIsDue) {
    ListeningSettings settings;
    start(settings);
    child("hello\r\n", t0);
    EXPECT_EQ(listener->dueAt(), std::nullopt);
    key('a', "a");
    key(leftKey, "\x1b[D");
    child("\b", t0 + 1s);
    EXPECT_EQ(listener->dueAt(), std::nullopt);
    EXPECT_TRUE(said.empty());
}

}  // namespace
}  // namespace host
