/*
 * Turns typed keys and changes on the child's screen into utterances handed to `say_`.
 * `keyToChild` may speak a character or word at once, and keeps two things for later: the cursor
 * and row as the key found them, and the typed text whose echo is to stay silent. `childWrote`
 * only marks the time and what is pending; `due` then reads the screen and speaks either the
 * answer to the tracked key or what differs from the snapshot in `spoken_`. `reviewKey` stands
 * apart from that timing and speaks at once.
 */
#include "host/terminal/listening/listener.h"

#include <utility>

#include "host/terminal/text/codepage.h"
#include "platform/services.h"

namespace host {

namespace {

constexpr uint8_t enterCharacter = 0x0D;
constexpr uint8_t tabCharacter = 0x09;
constexpr uint8_t backspaceCharacter = 0x08;

// The grey keys a child answers by moving its cursor, by scan code.
struct TrackedKey {
    uint8_t scan;
    bool rows;  // Up and Down: the row reached; the others: the character
};
constexpr TrackedKey trackedKeys[] = {
    {0x4B, false}, {0x4D, false}, {0x47, false}, {0x4F, false},  // Left, Right, Home, End
    {0x48, true},  {0x50, true},                                 // Up, Down
};
constexpr uint8_t deleteScan = 0x53;
constexpr std::size_t stretchesKept = 16;   // of typing not yet seen echoed
constexpr std::size_t longestKept = 1024;  // bytes of one stretch or word: more than a row

// A character typed for the child (not a key's sequence nor a control byte).
bool isTypedCharacter(std::string_view bytes) {
    // The first byte decides: ESC opens a sequence and is below 0x20. The cast keeps UTF-8 lead
    // bytes, negative where char is signed, from counting as control bytes.
    return !bytes.empty() && static_cast<uint8_t>(bytes[0]) >= 0x20 && bytes[0] != 0x7F;
}

bool isBackspace(uint16_t word, std::string_view bytes) {
    return lowByte(word) == backspaceCharacter || bytes == "\x7f";
}

// Removes one whole UTF-8 character: the continuation bytes (10xxxxxx) first, then the byte that
// leads them. For C3 A9 that takes A9, then C3.
void dropLastCharacter(std::string& text) {
    while (!text.empty() && (static_cast<uint8_t>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

}  // namespace

Listener::Listener(const ScreenModel& screen, ListeningSettings settings, Say say)
    : screen_(screen), settings_(std::move(settings)), say_(std::move(say)) {}

// Has to run before the child's answer reaches the screen model, since the start of a typed
// stretch and the tracked row are read from the screen as it is now.
void Listener::keyToChild(uint16_t word, std::string_view bytes, bool hidden) {
    // A key still waiting for its answer is given up, so of several keys sent quickly only the
    // last is answered.
    tracking_.reset();
    if (!hidden) echo(bytes, word);
    // Hidden keys are noted too: the stretches only keep text from being spoken and are not spoken
    // themselves.
    noteTyped(bytes, word);
    if (!settings_.trackCursor) return;
    std::optional<Move> move;
    if (isBackspace(word, bytes)) move = Move::deleteBefore;
    else if (lowByte(word) == 0 && highByte(word) == deleteScan) move = Move::deleteAt;
    else if (lowByte(word) == 0 || lowByte(word) == 0xE0)
        for (const TrackedKey& key : trackedKeys)
            if (key.scan == highByte(word)) move = key.rows ? Move::toRow : Move::withinRow;
    if (!move) return;
    const ScreenModel::Position cursor = screen_.childCursor();
    tracking_ = Tracking{*move, cursor, readScreenRow(screen_, cursor.row)};
}

void Listener::echo(std::string_view bytes, uint16_t word) {
    if (settings_.echo == TypedEcho::characters) {
        if (isTypedCharacter(bytes)) say_(spokenCell(std::string(bytes)), SpeechPriority::key);
        return;
    }
    if (settings_.echo != TypedEcho::words) return;
    // With d, i, r typed, the space speaks "dir" and starts the next word empty; a second space
    // then says nothing.
    const bool endsWord = bytes == " " || lowByte(word) == enterCharacter || lowByte(word) == tabCharacter;
    if (endsWord) {
        if (!word_.empty()) say_(word_, SpeechPriority::key);
        word_.clear();
    } else if (isBackspace(word, bytes)) {
        dropLastCharacter(word_);
    } else if (isTypedCharacter(bytes)) {
        if (word_.size() < longestKept) word_ += bytes;
    } else {
        word_.clear();  // the cursor went elsewhere
    }
}

// What is typed comes back as the child's echo, which is not spoken as new text. A child
// that echoes nothing (and so never shows new text) keeps only the latest stretches.
void Listener::noteTyped(std::string_view bytes, uint16_t word) {
    if (!settings_.readNew) return;
    if (isBackspace(word, bytes)) {
        // After a break the last stretch is closed: a Backspace then belongs to other text and
        // must not shorten it.
        if (!typed_.empty() && !typingBroken_) dropLastCharacter(typed_.back().text);
        return;
    }
    if (!isTypedCharacter(bytes)) {
        typingBroken_ = true;
        return;
    }
    const ScreenModel::Position cursor = screen_.childCursor();
    // A stretch holds one row and one start column, where its echo is looked for first, so a
    // cursor on another row needs a new one.
    if (typingBroken_ || typed_.empty() || typed_.back().row != cursor.row) {
        if (typed_.size() == stretchesKept) typed_.erase(typed_.begin());
        typed_.push_back(TypedText{cursor.row, cursor.column, ""});
    }
    if (typed_.back().text.size() < longestKept) typed_.back().text += bytes;
    typingBroken_ = false;
}

bool Listener::reviewKey(uint16_t word, bool talkMode) {
    if (!talkMode) {
        reviewing_ = false;
        return false;
    }
    // Events without a BIOS key carry word 0, which would otherwise match a `reviewKeys` entry
    // holding 0.
    if (word == 0) return false;
    for (std::size_t index = 0; index < reviewActionCount; ++index) {
        if (settings_.reviewKeys[index] != word) continue;
        const ScreenModel::Position cursor = screen_.childCursor();
        // Only the first review key in a TALK mode starts from the child's cursor; later ones go
        // on from where the last left off, until a call outside TALK mode clears `reviewing_`.
        if (!reviewing_) review_.start({cursor.row, cursor.column});
        reviewing_ = true;
        const std::string said = review_.act(static_cast<ReviewAction>(index), readScreenText(screen_),
                                             {cursor.row, cursor.column});
        say_(said, SpeechPriority::key);
        return true;
    }
    return false;
}

void Listener::childWrote(Clock::time_point now) {
    lastOutput_ = now;
    if (settings_.readNew) newPending_ = true;
    if (tracking_) tracking_->answered = true;
}

std::optional<Listener::Clock::time_point> Listener::dueAt() const {
    // The shorter wait comes first. With output at 0 ms, a tracked key is due at 1 ms and new text
    // at 100 ms; further output moves both.
    if (tracking_ && tracking_->answered) return lastOutput_ + trackTime;
    if (newPending_) return lastOutput_ + settleTime;
    return std::nullopt;
}

void Listener::due(Clock::time_point now) {
    if (tracking_ && tracking_->answered && now >= lastOutput_ + trackTime) {
        // When nothing is spoken, `newPending_` stays set and the change is still heard as new
        // text after `settleTime`.
        const bool spoke = speakTracking();
        tracking_.reset();
        if (spoke && settings_.readNew) {
            // The key's answer has been heard: it is no new text.
            spoken_ = readScreenText(screen_);
            typed_.clear();
            newPending_ = false;
        }
    }
    if (newPending_ && now >= lastOutput_ + settleTime) speakNewText();
}

bool Listener::speakTracking() {
    const Tracking& key = *tracking_;
    const ScreenModel::Position cursor = screen_.childCursor();
    const ScreenRow row = readScreenRow(screen_, cursor.row);
    const auto cellOf = [](const ScreenRow& cells, int column) {
        return column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                                       : std::string(" ");
    };
    const bool moved = cursor.row != key.cursor.row || cursor.column != key.cursor.column;
    const bool sameRow = cursor.row == key.cursor.row;
    std::string said;
    switch (key.move) {
        case Move::withinRow:
            if (moved) said = spokenCell(cellOf(row, cursor.column));
            break;
        case Move::deleteBefore:
            // The old row still has the deleted character: with the cursor gone from column 5 to
            // 4, it is cell 4 of the row as the key found it.
            if (sameRow && cursor.column < key.cursor.column) said = spokenCell(cellOf(key.row, cursor.column));
            break;
        case Move::deleteAt:
            // The cursor stays put when Delete works, so only a changed row shows that something
            // went; an unchanged one stays silent.
            if (!moved && row != key.row) said = spokenCell(cellOf(key.row, cursor.column));
            break;
        case Move::toRow:
            // A row that changed under an unmoved cursor counts too, as when Up recalls an earlier
            // command at a prompt.
            if (!sameRow || row != key.row) said = spokenRow(row);
            break;
    }
    if (said.empty()) return false;
    say_(said, SpeechPriority::key);
    return true;
}

void Listener::speakNewText() {
    newPending_ = false;
    // A full-screen program on the alternate screen: the main screen, put back when it
    // ends, is heard against itself as it was, not against the program's last screen.
    if (const bool alternate = screen_.childModes().alternateScreen(); alternate != onAlternate_) {
        onAlternate_ = alternate;
        if (alternate) {
            // `spoken_` is copied, not moved: the program's first screen is still compared with
            // the main screen it replaced.
            mainSpoken_ = spoken_;
            mainTyped_ = typed_;
        } else {
            spoken_ = std::move(mainSpoken_);
            // Earlier typing goes in front, because `newText` joins the stretches in order to
            // compare their end with a changed row.
            typed_.insert(typed_.begin(), mainTyped_.begin(), mainTyped_.end());
        }
    }
    ScreenText now = readScreenText(screen_);
    // Needs the old snapshot and the typed stretches, so both are replaced only afterwards.
    const std::vector<std::string> lines = newText(spoken_, now, screen_.childCursor().row, typed_);
    spoken_ = std::move(now);
    typed_.clear();
    typingBroken_ = true;
    std::string utterance;
    for (const std::string& line : lines) utterance += (utterance.empty() ? "" : "\n") + line;
    if (!utterance.empty()) say_(utterance, SpeechPriority::text);
}

}  // namespace host
