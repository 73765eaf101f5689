#include "host/terminal/devices/menu_speech.h"

#include "host/terminal/text/codepage.h"

namespace host {

namespace {

constexpr int bottomRow = 4;
constexpr int statusColumns = 12;
constexpr int modeColumn = 31;
constexpr int modeColumns = 3;

// Keys whose echo is the character the cursor then stands on.
constexpr uint8_t cursorScans[] = {0x47 /* Home */, 0x4F /* End */, 0x4B /* Left */, 0x4D /* Right */};
constexpr uint8_t insertScan = 0x52;
constexpr uint8_t deleteScan = 0x53;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t tab = 0x09;
constexpr uint8_t escape = 0x1B;
constexpr uint8_t enter = 0x0D;

// Code page 437's shades, box-drawing and block characters: the menu's frame.
bool isFrame(uint8_t byte) { return byte >= 0xB0 && byte <= 0xDF; }
bool isBlank(uint8_t byte) { return byte <= 0x20 || isFrame(byte); }

bool holds(const uint8_t* table, std::size_t size, uint8_t value) {
    for (std::size_t i = 0; i < size; ++i)
        if (table[i] == value) return true;
    return false;
}

uint8_t at(const std::string& row, int column) {
    return column >= 0 && column < static_cast<int>(row.size()) ? static_cast<uint8_t>(row[column]) : ' ';
}

}  // namespace

std::string spokenText(std::string_view cp437) {
    std::string plain;
    bool blankPending = false;
    for (const char byte : cp437) {
        if (isBlank(static_cast<uint8_t>(byte))) {
            blankPending = !plain.empty();
            continue;
        }
        if (blankPending) plain += ' ';
        blankPending = false;
        plain += byte;
    }
    return utf8OfCp437(plain);
}

std::string spokenCharacter(uint8_t cp437) {
    if (isFrame(cp437)) return "";
    if (cp437 <= 0x20) return "blank";
    return utf8OfCp437(std::string(1, static_cast<char>(cp437)));
}

MenuSpeech::MenuSpeech(const ScreenModel& screen, std::function<bool()> menuOpen,
                       std::function<void(const std::string&, SpeechPriority)> speak)
    : screen_(screen), menuOpen_(std::move(menuOpen)), speak_(std::move(speak)) {}

// The menu's window is blanked as it opens, its text rows each time they are drawn again.
void MenuSpeech::windowCleared(int top, int bottom) {
    if (bottom - top == menuRows - 1) top_ = top;
    else if (top_ >= 0 && top == top_ + 1 && bottom == top_ + 3) textRedrawn_ = true;
}

// Status texts are drawn by teletype from the bottom row's first column; typing on that
// row writes cells instead.
void MenuSpeech::teletypeAt(int row, int column) {
    if (top_ >= 0 && row == top_ + bottomRow && column < statusColumns) statusDrawn_ = true;
}

void MenuSpeech::keyTaken(uint16_t word) { key_ = word; }

void MenuSpeech::keyReadBegins() {
    if (!menuOpen_()) {
        open_ = false;
        textRedrawn_ = statusDrawn_ = false;
        key_.reset();
        return;
    }
    if (!open_ && top_ < 0) {
        // The menu opens with the cursor on its first text row.
        const auto cursor = screen_.systemCursor().value_or(screen_.childCursor());
        top_ = cursor.row - 1;
    }
    const Snapshot now = take();
    std::vector<std::string> parts;
    const SpeechPriority priority = !open_ || statusDrawn_ ? SpeechPriority::message : SpeechPriority::key;
    if (!open_) {
        parts.push_back("menu");
        if (const std::string status = statusWords(now); !status.empty()) parts.push_back(status);
        parts.push_back(rowWords(now));
    } else {
        parts = afterKey(now);
    }
    open_ = true;
    before_ = now;
    textRedrawn_ = statusDrawn_ = false;
    key_.reset();

    std::string utterance;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!utterance.empty()) utterance += '\n';
        utterance += part;
    }
    if (!utterance.empty()) speak_(utterance, priority);
}

MenuSpeech::Snapshot MenuSpeech::take() const {
    Snapshot shot;
    for (int row = 0; row < menuRows; ++row) {
        std::string& text = shot.rows[row];
        text.reserve(menuColumns);
        for (int column = 0; column < menuColumns; ++column)
            text += static_cast<char>(screen_.readCell(top_ + row, column).character);
    }
    const auto cursor = screen_.systemCursor().value_or(screen_.childCursor());
    shot.row = cursor.row - top_;
    shot.column = cursor.column;
    return shot;
}

std::vector<std::string> MenuSpeech::afterKey(const Snapshot& now) const {
    std::vector<std::string> parts;
    if (statusDrawn_) parts.push_back(statusWords(now));
    const bool readAgain = key_ && *key_ == readRowAgainKey;
    if (now.row != before_.row || textRedrawn_ || readAgain) parts.push_back(rowWords(now));
    else parts.push_back(echoOfKey(now));
    return parts;
}

std::string MenuSpeech::echoOfKey(const Snapshot& now) const {
    if (!key_ || now.row < 0 || now.row >= menuRows) return "";
    const uint8_t character = lowByte(*key_);
    const uint8_t scan = highByte(*key_);
    const std::string& was = before_.rows[now.row];
    const std::string& is = now.rows[now.row];
    if (character == 0) {
        if (holds(cursorScans, sizeof cursorScans, scan)) return spokenCharacter(at(is, now.column));
        if (scan == insertScan) return spokenText(now.rows[bottomRow].substr(modeColumn, modeColumns));
        if (scan == deleteScan) return was != is ? spokenCharacter(at(was, now.column)) : "";
        // A key that typed over the row (a stamp): the part it changed.
        std::size_t first = 0;
        while (first < is.size() && is[first] == was[first]) ++first;
        if (first == is.size()) return "";
        std::size_t last = is.size() - 1;
        while (is[last] == was[last]) --last;
        return spokenText(is.substr(first, last - first + 1));
    }
    if (character == escape || character == enter) return "";
    if (character == tab) return spokenCharacter(at(is, now.column));
    if (character == backspace)
        return now.column == before_.column - 1 ? spokenCharacter(at(was, now.column)) : "";
    // A typed character, unless the column refused it.
    if (now.column == before_.column && was == is) return "";
    return spokenCharacter(at(is, before_.column));
}

std::string MenuSpeech::rowWords(const Snapshot& shot) const {
    if (shot.row < 0 || shot.row >= menuRows) return "";
    const std::string words = spokenText(shot.rows[shot.row]);
    return words.empty() ? "blank" : words;
}

std::string MenuSpeech::statusWords(const Snapshot& shot) const {
    return spokenText(std::string_view(shot.rows[bottomRow]).substr(0, statusColumns));
}

}  // namespace host
