#include "host/terminal/screen/scroll_trim.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

constexpr char escape = 0x1B, cancel = 0x18, substitute = 0x1A, bell = 0x07;
constexpr std::size_t longestSequenceKept = 40;  // longer ones set nothing followed here

// Text whose only effect is cells and the cursor's place: printable characters (UTF-8
// included), tab, CR and LF.
// A table, as every byte of a flood is looked up.
constexpr auto plainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0; byte < 256; ++byte)
        plain[byte] = (byte >= 0x20 && byte != 0x7F) || byte == '\r' || byte == '\n' || byte == '\t';
    return plain;
}();
bool isPlain(unsigned char byte) { return plainBytes[byte]; }

// After this byte no UTF-8 character is left half decoded.
bool endsCharacter(unsigned char byte) { return byte < 0x7F; }

struct TwoNumbers {
    int first = 0, second = 0;
    bool hasSecond = false;
};

TwoNumbers numbersOf(std::string_view parameters) {
    TwoNumbers numbers;
    int* into = &numbers.first;
    for (const char c : parameters) {
        if (c >= '0' && c <= '9') {
            *into = std::min(*into * 10 + (c - '0'), 100000);
        } else if (c == ';' && into == &numbers.first) {
            into = &numbers.second;
            numbers.hasSecond = true;
        }
    }
    return numbers;
}

}  // namespace

void ScrollTrim::pass(std::string_view bytes, int rows, const Feed& feed, const CursorRow& cursorRow) {
    rows_ = rows;
    std::size_t fed = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (parse_ != Parse::text || !isPlain(static_cast<unsigned char>(bytes[at]))) {
            track(bytes[at]);
            lastByte_ = static_cast<unsigned char>(bytes[at++]);
            continue;
        }
        std::size_t end = at;
        while (end < bytes.size() && isPlain(static_cast<unsigned char>(bytes[end]))) ++end;
        const auto lineFeeds = std::count(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(end), '\n');
        if (regionWholeScreen_ && !sideMargins_ && lineFeeds >= rows && endsCharacter(lastByte_)) {
            feed(bytes.substr(fed, at - fed));
            fed = at;
            // From the cursor's row it takes rows - 1 - row line feeds to reach the last row,
            // then a screenful to scroll out all that was there.
            const int row = std::clamp(cursorRow(), 0, rows - 1);
            const std::size_t cut = cutPoint(bytes, at, end, 2 * rows - 1 - row);
            if (cut != std::string_view::npos && cut > at) {
                feed("\r");
                fed = cut + 1;
            }
        }
        lastByte_ = static_cast<unsigned char>(bytes[end - 1]);
        at = end;
    }
    feed(bytes.substr(fed));
}

// The last CR of the run [from, to) after which at least `needed` line feeds and a
// character follow, and before which no UTF-8 character is cut; npos when there is none.
std::size_t ScrollTrim::cutPoint(std::string_view bytes, std::size_t from, std::size_t to, int needed) const {
    int lineFeeds = 0;
    bool character = false;  // one to repeat (CSI b) is drawn after the cut
    for (std::size_t at = to; at-- > from;) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '\n') {
            ++lineFeeds;
        } else if (byte == '\r') {
            const unsigned char before = at > from ? static_cast<unsigned char>(bytes[at - 1]) : lastByte_;
            if (lineFeeds >= needed && character && endsCharacter(before)) return at;
        } else if (byte != '\t') {
            character = true;
        }
    }
    return std::string_view::npos;
}

void ScrollTrim::resized() {
    if (bottomGiven_) regionWholeScreen_ = false;
}

void ScrollTrim::track(char byte) {
    switch (parse_) {
        case Parse::text:
            if (byte == escape) parse_ = Parse::escape;
            return;
        case Parse::escape:
        case Parse::escapeIntermediate: {
            const auto code = static_cast<unsigned char>(byte);
            if (byte == escape || byte == 0x7F || (code < 0x20 && byte != cancel && byte != substitute)) return;
            const bool intermediate = parse_ == Parse::escapeIntermediate;
            parse_ = Parse::text;
            if (byte == cancel || byte == substitute) return;
            if (code >= 0x20 && code <= 0x2F) {
                parse_ = Parse::escapeIntermediate;
            } else if (!intermediate && byte == '[') {
                parse_ = Parse::csi;
                sequence_.clear();
            } else if (!intermediate && std::string_view("P]X^_").find(byte) != std::string_view::npos) {
                parse_ = Parse::string;
            } else if (!intermediate && byte == 'c') {  // a full reset
                regionWholeScreen_ = true;
                bottomGiven_ = false;
                sideMargins_ = false;
            }
            return;
        }
        case Parse::csi: {
            const auto code = static_cast<unsigned char>(byte);
            if (byte == escape) {
                parse_ = Parse::escape;
            } else if (byte == cancel || byte == substitute) {
                parse_ = Parse::text;
            } else if (code >= 0x20 && code <= 0x7E) {
                if (sequence_.size() < longestSequenceKept) sequence_ += byte;
                if (code >= 0x40) {
                    parse_ = Parse::text;
                    controlSequenceEnded();
                }
            }
            return;
        }
        case Parse::string:
            if (byte == bell || byte == cancel || byte == substitute) parse_ = Parse::text;
            else if (byte == escape) parse_ = Parse::stringEscape;
            return;
        case Parse::stringEscape:
            if (byte == '\\') {
                parse_ = Parse::text;
            } else {
                parse_ = Parse::escape;
                track(byte);
            }
            return;
    }
}

void ScrollTrim::controlSequenceEnded() {
    if (sequence_.size() >= longestSequenceKept) {
        // Cut short here: whatever it set is not known.
        regionWholeScreen_ = false;
        return;
    }
    const std::string_view sequence(sequence_);
    const char final = sequence.back();
    const std::string_view parameters = sequence.substr(0, sequence.size() - 1);
    const bool plainNumbers = parameters.find_first_not_of("0123456789;") == std::string_view::npos;
    if (final == 'r' && plainNumbers) {  // the top and bottom margins
        const TwoNumbers margins = numbersOf(parameters);
        bottomGiven_ = margins.hasSecond && margins.second != 0;
        regionWholeScreen_ = margins.first <= 1 && (!bottomGiven_ || margins.second >= rows_);
        return;
    }
    if (sequence == "!p") {  // a soft reset puts the margins back
        regionWholeScreen_ = true;
        bottomGiven_ = false;
        return;
    }
    if (!parameters.empty() && parameters[0] == '?' && (final == 'h' || final == 'l')) {
        std::size_t at = 1;
        while (at < parameters.size()) {
            const std::size_t next = std::min(parameters.find(';', at), parameters.size());
            if (parameters.substr(at, next - at) == "69") sideMargins_ = final == 'h';
            at = next + 1;
        }
        return;
    }
    // Anything else with the margins' final byte and odd parameters: not known.
    if (final == 'r' && parameters.find_first_of("?>=<!") == std::string_view::npos) regionWholeScreen_ = false;
}

}  // namespace host
