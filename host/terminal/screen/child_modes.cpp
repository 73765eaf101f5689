#include "host/terminal/screen/child_modes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <string>

namespace host {

namespace {

constexpr char escape = 0x1B, cancel = 0x18, substitute = 0x1A;
constexpr std::size_t mostArgumentBytes = 64;  // more is no mode of ours
constexpr int mostKeyboardPushes = 99;  // a terminal keeps a stack of some such size

// Modes a program may leave set that move no cursor when turned off: cursor and keypad
// keys, the mouse reports, focus reports, bracketed paste, autowrap, a visible cursor.
constexpr std::string_view harmlessResets =
    "\x1b[?1l\x1b>\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1004l\x1b[?2004l\x1b[?7h\x1b[?25h";

// The mouse and focus report modes, a bit each in reportModes_.
constexpr int reportModeNumbers[] = {9, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1015, 1016};

unsigned reportBitOf(int number) {
    for (unsigned bit = 0; bit < std::size(reportModeNumbers); ++bit)
        if (reportModeNumbers[bit] == number) return 1u << bit;
    return 0;
}

// The numbers of a sequence's arguments, -1 where one is left out: one more than its
// separators, kept without the heap as every sequence of a flood is read.
struct Numbers {
    std::array<int, mostArgumentBytes + 1> values;
    std::size_t count = 0;
    const int* begin() const { return values.data(); }
    const int* end() const { return values.data() + count; }
    std::size_t size() const { return count; }
    int operator[](std::size_t at) const { return values[at]; }
};

Numbers numbersOf(std::string_view arguments) {
    Numbers numbers;
    int value = -1;  // -1: left out
    for (const char c : arguments) {
        if (c >= '0' && c <= '9') {
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 99999);
        } else if (c == ';') {
            numbers.values[numbers.count++] = value;
            value = -1;
        }
    }
    numbers.values[numbers.count++] = value;
    return numbers;
}

}  // namespace

void ChildModes::reset() {
    insert_ = origin_ = scrollRegion_ = false;
    scrollTop_ = 0;
    scrollBottom_ = -1;
    alternateMode_ = 0;
    autowrap_ = true;
    keyboardPushes_ = 0;
    keyboardFlagsSet_ = false;
    cursorShape_ = 0;
    cursorKeys_ = keypad_ = bracketedPaste_ = false;
    reportModes_ = 0;
}

void ChildModes::follow(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Text sets no mode: a flood of it is passed over up to the next escape at once.
        if (parse_ == Parse::text && bytes[at] != escape) {
            const std::size_t next = std::min(bytes.find(escape, at), bytes.size());
            const auto last = static_cast<unsigned char>(bytes[next - 1]);
            lastWasText_ = last >= 0x20 && last != 0x7F;
            at = next - 1;
            continue;
        }
        const char byte = bytes[at];
        const auto code = static_cast<unsigned char>(byte);
        if (byte == escape) {
            parse_ = Parse::escape;
            intermediate_ = 0;
            lastWasText_ = false;
            continue;
        }
        switch (parse_) {
            case Parse::text:  // passed over above
                break;
            case Parse::escape:
                if (byte == '[') {
                    parse_ = Parse::csi;
                    arguments_.clear();
                } else if (byte == cancel || byte == substitute) {
                    parse_ = Parse::text;
                } else if (code >= 0x20 && code <= 0x2F) {
                    intermediate_ = byte;
                } else if (code >= 0x30 && code <= 0x7E) {
                    if (byte == 'c' && intermediate_ == 0) reset();  // the full reset
                    if ((byte == '=' || byte == '>') && intermediate_ == 0) keypad_ = byte == '=';
                    parse_ = Parse::text;
                }
                break;
            case Parse::csi:
                if (code >= 0x30 && code <= 0x3F) {
                    if (arguments_.size() < mostArgumentBytes) arguments_ += byte;
                } else if (code >= 0x20 && code <= 0x2F) {
                    intermediate_ = byte;
                } else if (code >= 0x40 && code <= 0x7E) {
                    sequenceEnded(byte);
                    parse_ = Parse::text;
                } else if (byte == cancel || byte == substitute) {
                    parse_ = Parse::text;
                }
                break;
        }
    }
}

void ChildModes::sequenceEnded(char final) {
    if (std::string_view("hlruqp").find(final) == std::string_view::npos) return;  // sets no mode of ours
    const char marker = !arguments_.empty() && arguments_[0] >= '<' && arguments_[0] <= '?' ? arguments_[0] : 0;
    const Numbers numbers = numbersOf(marker != 0 ? std::string_view(arguments_).substr(1) : arguments_);
    if ((final == 'h' || final == 'l') && intermediate_ == 0) {
        const bool on = final == 'h';
        for (const int number : numbers) {
            if (marker == 0 && number == 4) insert_ = on;
            if (marker != '?') continue;
            if (number == 6) origin_ = on;
            if (number == 1) cursorKeys_ = on;
            if (number == 7) autowrap_ = on;
            if (number == 2004) bracketedPaste_ = on;
            if (const unsigned bit = reportBitOf(number)) reportModes_ = on ? reportModes_ | bit : reportModes_ & ~bit;
            if (number == 47 || number == 1047 || number == 1049) alternateMode_ = on ? number : 0;
        }
        return;
    }
    if (final == 'r' && marker == 0 && intermediate_ == 0) {
        const int top = std::max(numbers[0], 1);
        const int bottom = numbers.size() > 1 ? numbers[1] : -1;
        if (bottom > 0 && bottom <= top) return;  // refused by the terminal too
        scrollRegion_ = top > 1 || bottom > 0;
        scrollTop_ = top - 1;
        scrollBottom_ = bottom;
        return;
    }
    if (final == 'u' && intermediate_ == 0) {  // the keyboard enhancement: push, pop, set
        if (marker == '>') {
            keyboardPushes_ = std::min(keyboardPushes_ + 1, mostKeyboardPushes);
            pushedFlags_ = std::max(numbers[0], 0);
        }
        if (marker == '<') keyboardPushes_ = std::max(keyboardPushes_ - std::max(numbers[0], 1), 0);
        // Flags set on an entry the child pushed go with it; on the terminal's own entry they
        // stay: set (mode 1), or added to (mode 2). Bits cleared (mode 3) may leave some set.
        const int mode = numbers.size() > 1 ? numbers[1] : 1;
        if (marker == '=' && keyboardPushes_ == 0 && mode <= 1) keyboardFlags_ = std::max(numbers[0], 0);
        if (marker == '=' && keyboardPushes_ == 0 && mode == 2) keyboardFlags_ |= std::max(numbers[0], 0);
        if (marker == '=' && keyboardPushes_ == 0 && mode == 3) keyboardFlags_ &= ~std::max(numbers[0], 0);
        keyboardFlagsSet_ = keyboardFlags_ != 0;
        return;
    }
    if (final == 'q' && intermediate_ == ' ' && marker == 0) {  // the cursor's shape; 0: the default
        cursorShape_ = std::max(numbers[0], 0);
        return;
    }
    if (final == 'p' && intermediate_ == '!') {  // the soft reset
        insert_ = origin_ = scrollRegion_ = false;
        cursorKeys_ = keypad_ = false;
        scrollTop_ = 0;
        scrollBottom_ = -1;
    }
}

std::string ChildModes::drawingModes() const {
    std::string modes;
    if (insert_) modes += "\x1b[4l";
    if (origin_) modes += "\x1b[?6l";
    return modes;
}

std::string ChildModes::leaving(std::string_view cursor) const {
    std::string out = "\x1b[0m\x1b[4l";
    if (origin_ || scrollRegion_) {
        out += "\x1b[?6l\x1b[r";
        out += cursor;
    }
    if (alternateMode_ != 0) out += "\x1b[?" + std::to_string(alternateMode_) + "l";
    if (keyboardPushes_ > 0) out += "\x1b[<" + std::to_string(keyboardPushes_) + "u";
    if (keyboardFlagsSet_) out += "\x1b[=0u";
    // Only where the child set one: a shape the user's terminal had before stays.
    if (cursorShape_ != 0) out += "\x1b[0 q";
    out += harmlessResets;
    return out;
}

std::string ChildModes::entering() const {
    std::string out;
    if (alternateMode_ != 0) out += "\x1b[?" + std::to_string(alternateMode_) + "h";
    if (scrollRegion_) out += regionBack();
    if (origin_) out += "\x1b[?6h";
    if (insert_) out += "\x1b[4h";
    if (!autowrap_) out += "\x1b[?7l";
    if (cursorKeys_) out += "\x1b[?1h";
    if (keypad_) out += "\x1b=";
    for (unsigned bit = 0; bit < std::size(reportModeNumbers); ++bit)
        if (reportModes_ & (1u << bit)) out += "\x1b[?" + std::to_string(reportModeNumbers[bit]) + "h";
    if (bracketedPaste_) out += "\x1b[?2004h";
    if (cursorShape_ != 0) out += "\x1b[" + std::to_string(cursorShape_) + " q";
    if (keyboardFlagsSet_) out += "\x1b[=" + std::to_string(keyboardFlags_) + "u";
    for (int push = 0; push < keyboardPushes_; ++push) out += "\x1b[>" + std::to_string(pushedFlags_) + "u";
    return out;
}

}  // namespace host
