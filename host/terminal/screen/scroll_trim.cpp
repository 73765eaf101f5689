#include "host/terminal/screen/scroll_trim.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/terminal/screen/byte_lanes.h"

namespace host {

namespace {

constexpr char escape = 0x1B, cancel = 0x18, substitute = 0x1A, bell = 0x07;
constexpr std::size_t longestSequenceKept = 40;  // longer ones set nothing followed here

// What a byte is to a run of text: plain text has no effect but cells and the cursor's
// place (printable characters, UTF-8 included, tab, CR and LF); a control ends a run.
// A table, as every byte of a flood is looked up.
enum class TextByte : uint8_t { plain, lineFeed, control };
constexpr auto textBytes = [] {
    std::array<TextByte, 256> kinds{};
    for (int byte = 0; byte < 256; ++byte)
        kinds[byte] = (byte >= 0x20 && byte != 0x7F) || byte == '\r' || byte == '\t' ? TextByte::plain : TextByte::control;
    kinds['\n'] = TextByte::lineFeed;
    return kinds;
}();

// Where the run of plain text from `at` ends (at a control or DEL, or at `size`), its line
// feeds added to `lineFeeds`.
std::size_t runEnd(const unsigned char* data, std::size_t at, std::size_t size, int& lineFeeds) {
    for (; at + laneCount <= size; at += laneCount) {
        const ByteLanes bytes = lanesAt(data + at);
        const auto lineFeedLanes = bytes == '\n';
        const auto controls = (bytes & 0xE0) == 0;
        const auto ends = (controls & ~(lineFeedLanes | (bytes == '\r') | (bytes == '\t'))) | (bytes == 0x7F);
        const std::size_t end = LaneHalves::of(ends).firstSet();
        lineFeeds += LaneHalves::of(lineFeedLanes).setBefore(end);
        if (end < laneCount) return at + end;
    }
    for (; at < size; ++at) {
        const TextByte kind = textBytes[data[at]];
        if (kind == TextByte::lineFeed) ++lineFeeds;
        else if (kind != TextByte::plain) return at;
    }
    return size;
}

// Whether the bytes [from, to) hold `count` line feeds or more.
bool holdsLineFeeds(const unsigned char* from, const unsigned char* to, int count) {
    for (; count > 0; --count) {
        const void* const lineFeed = std::memchr(from, '\n', static_cast<std::size_t>(to - from));
        if (lineFeed == nullptr) return false;
        from = static_cast<const unsigned char*>(lineFeed) + 1;
    }
    return true;
}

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
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t fed = 0;
    std::size_t at = 0;
    while (at < size) {
        if (parse_ == Parse::csi) {
            at = takeParameters(bytes, at);
            if (at == size) break;
        }
        if (parse_ != Parse::text) {
            track(bytes[at++]);
            continue;
        }
        // The text up to the next escape, in runs of plain bytes between the other controls;
        // none can go unless the text holds a screenful of line feeds.
        const std::size_t textEnd = std::min(bytes.find(escape, at), size);
        if (holdsLineFeeds(data + at, data + textEnd, rows)) {
            for (std::size_t run = at;; run = ++at) {
                int lineFeeds = 0;
                at = runEnd(data, at, textEnd, lineFeeds);
                if (lineFeeds >= rows && at > run) fed = trim(bytes, run, at, fed, feed, cursorRow);
                if (at == textEnd) break;
            }
        }
        at = textEnd;
        if (at == size) break;
        parse_ = Parse::escape;
        ++at;
    }
    if (size != 0) lastByte_ = data[size - 1];
    feed(bytes.substr(fed));
}

// A run of plain text [from, to) holding a screenful of line feeds: what is fed before it
// goes, and the run is fed from its last CR after which enough line feeds follow to scroll
// out everything before. Returns where the bytes still to be fed start.
std::size_t ScrollTrim::trim(std::string_view bytes, std::size_t from, std::size_t to, std::size_t fed,
                             const Feed& feed, const CursorRow& cursorRow) const {
    const auto before = from > 0 ? static_cast<unsigned char>(bytes[from - 1]) : lastByte_;
    if (!regionWholeScreen_ || sideMargins_ || !endsCharacter(before)) return fed;
    feed(bytes.substr(fed, from - fed));
    // From the cursor's row it takes rows - 1 - row line feeds to reach the last row,
    // then a screenful to scroll out all that was there.
    const int row = std::clamp(cursorRow(), 0, rows_ - 1);
    const std::size_t cut = cutPoint(bytes, from, to, 2 * rows_ - 1 - row, before);
    if (cut == std::string_view::npos || cut <= from) return from;
    feed("\r");
    return cut + 1;
}

// The last CR of the run [from, to) after which at least `needed` line feeds and a
// character follow, and before which no UTF-8 character is cut (`before` is the byte
// before the run); npos when there is none.
std::size_t ScrollTrim::cutPoint(std::string_view bytes, std::size_t from, std::size_t to, int needed,
                                 unsigned char before) const {
    int lineFeeds = 0;
    bool character = false;  // one to repeat (CSI b) is drawn after the cut
    for (std::size_t at = to; at-- > from;) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '\n') {
            ++lineFeeds;
        } else if (byte == '\r') {
            const unsigned char previous = at > from ? static_cast<unsigned char>(bytes[at - 1]) : before;
            if (lineFeeds >= needed && character && endsCharacter(previous)) return at;
        } else if (byte != '\t') {
            character = true;
        }
    }
    return std::string_view::npos;
}

// The parameter and intermediate bytes of a CSI sequence from `at`, kept at once; returns
// where they end.
std::size_t ScrollTrim::takeParameters(std::string_view bytes, std::size_t at) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    if (sequence_.size() < longestSequenceKept)
        sequence_.append(bytes.substr(at, std::min(end - at, longestSequenceKept - sequence_.size())));
    return end;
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
