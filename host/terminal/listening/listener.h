// Speech for a user who listens to the child: what it adds to its screen once it pauses
// (PARLOTEX_READ_NEW), where a key moved its cursor (PARLOTEX_TRACK), what is typed
// (PARLOTEX_ECHO), and the review cursor's keys in TALK mode (PARLOTEX_REVIEW_KEYS).
//
// The session tells it of each key the child gets and of each time the child writes,
// and calls `due` when `dueAt` has come, with the screen model up to date and the
// child's screen not under the menu: while the menu is open nothing is due, and what the
// child wrote meanwhile is spoken once it has been shown. Nothing waits on a timer unless
// something is to be spoken.
//
// New output is spoken from the screen, against a snapshot of what was last spoken: once
// the child has been quiet for `settleTime`, so that a flood is one screenful at its end.
// A key that moves the cursor is answered as soon as the child's answer to it has come
// (the child quiet for `trackTime`): the character the cursor reached (Left, Right,
// Home, End), the character deleted (Backspace, Delete), or the row (Up, Down) when the
// cursor or its row changed; what was spoken so becomes the snapshot.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/config/listening_settings.h"
#include "host/terminal/devices/speech_priority.h"
#include "host/terminal/listening/new_text.h"
#include "host/terminal/listening/review_cursor.h"
#include "host/terminal/listening/screen_text.h"
#include "host/terminal/screen/screen_model.h"

namespace host {

class Listener {
  public:
    using Clock = std::chrono::steady_clock;
    using Say = std::function<void(const std::string& utf8, SpeechPriority priority)>;
    static constexpr std::chrono::milliseconds settleTime{100};
    static constexpr std::chrono::milliseconds trackTime{1};

    Listener(const ScreenModel& screen, ListeningSettings settings, Say say);

    // A key the child gets, as the bytes it gets; `hidden`: the child's terminal does
    // not echo what is typed on a line (a password), which is then not spoken either.
    void keyToChild(uint16_t word, std::string_view bytes, bool hidden);
    // A key the system handed back: in TALK mode a review key is the host's (true).
    bool reviewKey(uint16_t word, bool talkMode);
    // The child wrote; its bytes need not be in the screen model yet.
    void childWrote(Clock::time_point now);

    std::optional<Clock::time_point> dueAt() const;
    void due(Clock::time_point now);

  private:
    enum class Move { withinRow, deleteBefore, deleteAt, toRow };
    struct Tracking {
        Move move;
        ScreenModel::Position cursor;
        ScreenRow row;  // the cursor's row as the key found it
        bool answered = false;  // the child wrote since
    };
    void echo(std::string_view bytes, uint16_t word);
    void noteTyped(std::string_view bytes, uint16_t word);
    bool speakTracking();
    void speakNewText();

    const ScreenModel& screen_;
    ListeningSettings settings_;
    Say say_;
    std::optional<Tracking> tracking_;
    bool newPending_ = false;
    Clock::time_point lastOutput_{};
    ScreenText spoken_;  // the screen as last spoken; empty before the first time
    std::vector<TypedText> typed_;  // since then
    bool onAlternate_ = false;      // the child's alternate screen, as last spoken
    ScreenText mainSpoken_;         // meanwhile: the main screen as last spoken
    std::vector<TypedText> mainTyped_;
    bool typingBroken_ = true;  // the next character typed starts a new stretch
    std::string word_;  // typed, for the echo of words
    ReviewCursor review_;
    bool reviewing_ = false;  // in this TALK mode
};

}  // namespace host
