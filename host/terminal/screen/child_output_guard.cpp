#include "host/terminal/screen/child_output_guard.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/terminal/screen/byte_lanes.h"

namespace host {

namespace {

// The finals that open a CSI or a string after ESC alone.
constexpr std::string_view stringOrCsiIntroducers = "[]PX^_";
constexpr uint8_t escape = 0x1B, cancel = 0x18, substitute = 0x1A, bell = 0x07, del = 0x7F;
constexpr int mostSeparators = 15;  // 16 arguments
constexpr uint32_t mostRepeats = 1u << 20;  // far past any screen: the count cannot overflow
constexpr char replacement[] = "\xEF\xBF\xBD";  // U+FFFD, what libvterm draws for a malformed byte
constexpr uint8_t shiftOut = 0x0E, shiftIn = 0x0F;
constexpr std::size_t longestKept = 4096;  // of a sequence's text the pen events read
constexpr std::string_view designators = "()*+";  // of the sets G0 to G3
constexpr std::size_t textBlock = 1024;  // of text put out through a buffer at a time

std::vector<int> numbersOf(std::string_view text) {
    std::vector<int> numbers(1, 0);
    for (const char c : text) {
        if (c >= '0' && c <= '9') numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 99999);
        else numbers.push_back(0);
    }
    return numbers;
}

bool isDigit(uint8_t code) { return code >= '0' && code <= '9'; }
bool isIntermediate(uint8_t code) { return code >= 0x20 && code <= 0x2F; }

// A decoded character that libvterm would draw wrongly or that is no character.
bool malformed(uint32_t code, uint8_t length) {
    constexpr uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    return code < shortest[length] || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
           code == 0xFFFF || code > 0x10FFFF;
}

// What a byte is to the text state, and what it puts out there when it is no lead or stop
// byte. A table, as every byte of a flood is looked up.
enum class TextByte : uint8_t {
    asIs,      // printable ASCII and the controls but ESC, SO, SI: handed on as they are
    replaced,  // a continuation byte without its lead, or a byte of no UTF-8: U+FFFD
    lead,      // of a UTF-8 character of 2 to 4 bytes
    stop,      // ESC, SO, SI: for the byte-wise states and the pen
};
struct TextPut {
    char bytes[4];       // put out whole, `length` of them kept (a lead's U+FFFD when alone)
    uint8_t length;      // 0: a lead or stop byte
    TextByte kind;
    uint8_t leadLength;  // of the character a lead byte starts
    uint8_t aloneLength; // a lead's when the byte after it ends it: U+FFFD's
};
constexpr auto textPuts = [] {
    std::array<TextPut, 256> puts{};
    for (int code = 0; code < 256; ++code) {
        const TextByte kind = code == escape || code == shiftOut || code == shiftIn ? TextByte::stop
                              : code < 0x80                                         ? TextByte::asIs
                              : code < 0xC0 || code >= 0xF8                         ? TextByte::replaced
                                                                                    : TextByte::lead;
        puts[code].kind = kind;
        puts[code].leadLength = code >= 0xF0 ? 4 : code >= 0xE0 ? 3 : 2;
        if (kind == TextByte::asIs) puts[code] = {{static_cast<char>(code)}, 1, kind, 0, 0};
        if (kind == TextByte::replaced) puts[code] = {{replacement[0], replacement[1], replacement[2]}, 3, kind, 0, 0};
        if (kind == TextByte::lead) {
            std::copy_n(replacement, 3, puts[code].bytes);
            puts[code].aloneLength = 3;
        }
    }
    return puts;
}();

// A byte that comes between the bytes of a character and leaves it waiting, as libvterm does.
bool waitsOver(uint8_t code) { return code < 0x20 || code == del; }

// The bytes that end a lead byte before it is whole, as U+FFFD (a character or another lead):
// every bit set in the entry of each.
constexpr auto endsLead = [] {
    std::array<uint8_t, 256> ends{};
    for (int code = 0; code < 256; ++code) ends[code] = code >= 0x20 && code != del && (code & 0xC0) != 0x80 ? 0xFF : 0;
    return ends;
}();
bool isContinuation(uint8_t code) { return (code & 0xC0) == 0x80; }

char* putReplacement(char* out) {
    std::memcpy(out, replacement, 3);
    return out + 3;
}

// A whole character of `length` bytes (its code point `code`) as libvterm is to draw it:
// U+FFFD when it is malformed, nothing at all when it is a C1 control.
char* putCharacter(const uint8_t* character, uint8_t length, uint32_t code, char* out) {
    if (malformed(code, length)) return putReplacement(out);
    if (code <= 0x9F) return out;
    for (uint8_t i = 0; i < length; ++i) out[i] = static_cast<char>(character[i]);
    return out + length;
}

// Where the bytes from `at` up to `end` that are handed on as they are (ASCII but ESC, SO
// and SI) end, read a vector at a time (a flood of plain text); a run shorter than a
// vector, and the last few bytes, are left for the byte-wise loop.
std::size_t asIsRunEnd(const uint8_t* data, std::size_t at, std::size_t end) {
    for (std::size_t from = at; at + laneCount <= end; at += laneCount) {
        const ByteLanes bytes = lanesAt(data + at);
        const auto stops = (bytes >= 0x80) | (bytes == escape) | ((bytes & 0xFE) == shiftOut);
        const std::size_t first = LaneHalves::of(stops).firstSet();
        if (first < laneCount) return at == from ? at : at + first;
    }
    return at;
}

// Where the text writer stands: the next input byte, the next output byte, and where a C1
// control was last left out (nullptr: none).
struct TextPlace {
    std::size_t at;
    char* out;
    char* noneAt;
};

// Takes the bytes of the character being read from `at` up to `limit`: its continuations
// and the controls that come between (handed on). The character ends when it is whole or
// a byte that is no continuation comes, which is left for the caller, as is a stop byte.
TextPlace continuePartial(const uint8_t* data, TextPlace place, std::size_t limit, Utf8Partial& partial) {
    for (; place.at < limit; ++place.at) {
        const uint8_t next = data[place.at];
        if (textPuts[next].kind == TextByte::stop) return place;
        if (waitsOver(next)) {
            *place.out++ = static_cast<char>(next);
            continue;
        }
        if (!isContinuation(next)) {
            place.out = putReplacement(place.out);
            partial.length = 0;
            return place;
        }
        partial.bytes[partial.length++] = next;
        partial.code = (partial.code << 6) | (next & 0x3F);
        if (partial.length == partial.total) {
            char* const before = place.out;
            place.out = putCharacter(partial.bytes, partial.total, partial.code, place.out);
            if (place.out == before) place.noneAt = place.out;
            partial.length = 0;
            ++place.at;
            return place;
        }
    }
    return place;
}

// The text of one block from `place`, no character being read there, up to `blockEnd` or
// a stop byte; a character may run past the block's end, up to `size`. A character cut
// short by a control or the block's end is left in `partial`.
TextPlace putTextBlock(const uint8_t* data, TextPlace place, std::size_t blockEnd, std::size_t size, Utf8Partial& partial) {
    std::size_t at = place.at;
    char* out = place.out;
    const auto copyAsIsRun = [&] {
        const std::size_t end = asIsRunEnd(data, at, blockEnd);
        if (end == at) return;
        std::memcpy(out, data + at, end - at);
        out += end - at;
        at = end;
    };
    copyAsIsRun();
    const std::size_t pairsEnd = std::min(blockEnd, size - 1);  // each byte before it has one after it
    while (at < blockEnd) {
        // The bytes that put out what the table says, a lead byte too when the byte after it
        // ends it (most often, in binary output).
        for (; at < pairsEnd; ++at) {
            const TextPut& put = textPuts[data[at]];
            const uint8_t length = put.length | (put.aloneLength & endsLead[data[at + 1]]);
            if (length == 0) break;
            std::memcpy(out, put.bytes, 4);
            out += length;
        }
        if (at == blockEnd) break;
        const uint8_t code = data[at];
        const TextPut& put = textPuts[code];
        if (put.length != 0) {  // the last byte of the output
            std::memcpy(out, put.bytes, 4);
            out += put.length;
            ++at;
            continue;
        }
        if (put.kind == TextByte::stop) break;
        // A lead byte before a continuation or a control, or at the end of the output.
        const uint8_t total = put.leadLength;
        uint32_t value = code & (0x7Fu >> total);
        std::size_t next = at + 1;
        for (; next < at + total && next < size && isContinuation(data[next]); ++next)
            value = (value << 6) | (data[next] & 0x3F);
        if (next == at + total) {
            char* const before = out;
            out = putCharacter(data + at, total, value, out);
            if (out == before) place.noneAt = out;
            at = next;
            copyAsIsRun();  // text goes on after a character
            continue;
        }
        if (next < size && !waitsOver(data[next])) {
            out = putReplacement(out);  // cut short by a character
            at = next;
            continue;
        }
        // Cut short by a control, an escape or the end: the character waits.
        partial.length = static_cast<uint8_t>(next - at);
        partial.total = total;
        partial.code = value;
        std::copy(data + at, data + next, partial.bytes);
        place = continuePartial(data, TextPlace{next, out, place.noneAt}, blockEnd, partial);
        if (partial.length != 0) return place;
        at = place.at;
        out = place.out;
    }
    place.at = at;
    place.out = out;
    return place;
}

}  // namespace

void ChildOutputGuard::filter(std::string_view bytes, std::size_t screenCells, std::string& kept) {
    kept.reserve(kept.size() + bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (markerOwed_ && state_ == State::text) putMarker(kept);
        if (state_ == State::text) {
            at = text(bytes, at, kept);
            if (at == bytes.size()) break;
        }
        const char byte = bytes[at];
        const auto code = static_cast<uint8_t>(byte);
        // The bytes libvterm acts on in every state, before the state's own.
        if (code == 0x00 || code == del) {  // ignored
            kept += byte;
            continue;
        }
        if (code == cancel || code == substitute) {
            state_ = State::text;
            lastLength_ = 0;
            kept += byte;
            continue;
        }
        if (code == escape) {
            state_ = state_ == State::string ? State::stringEscape : State::escape;
            escapeIntermediate_ = 0;
            kept += byte;
            continue;
        }
        if (code == bell && state_ == State::string) {
            state_ = State::text;
            kept += byte;
            stringEnded(kept);
            continue;
        }
        if (code < 0x20) {  // a control, carried out in any state
            lastLength_ = 0;
            kept += byte;
            if (code == shiftOut || code == shiftIn) queue({PenEvent::shift, uint8_t(code == shiftOut)}, kept);
            continue;
        }
        switch (state_) {
        case State::text:  // left to text() but for its stop bytes, all controls
            break;
        case State::string:
            kept += byte;
            if (stringText_.size() < longestKept) stringText_ += byte;
            break;
        case State::stringEscape:
            if (code == '\\') {
                state_ = State::text;
                kept += byte;
                stringEnded(kept);
                break;
            }
            state_ = State::escape;
            [[fallthrough]];
        case State::escape:
            if (code == '[' && escapeIntermediate_ == 0) {
                kept += byte;
                state_ = State::csiLeader;
                csiSeparators_ = 0;
                csiPlain_ = true;
                csiFirst_ = 0;
                csiLeader_ = csiIntermediate_ = 0;
                csiText_.clear();
            } else if ((code == 'P' || code == ']') && escapeIntermediate_ == 0) {
                kept += byte;
                state_ = State::string;
                stringIsOsc_ = code == ']';
                stringText_.clear();
            } else if (isIntermediate(code)) {
                kept += byte;
                escapeIntermediate_ = static_cast<char>(code);
            } else if (code >= 0x30 && code <= 0x7E) {
                state_ = State::text;
                lastLength_ = 0;
                escapeEnded(code, kept);
            } else {
                kept += byte;  // dropped by libvterm, which stays in the escape
            }
            break;
        default:
            csiByte(code, screenCells, kept);
            break;
        }
    }
    if (markerOwed_ && state_ == State::text) putMarker(kept);
}

void ChildOutputGuard::clearEvents() {
    events_.clear();
    markerOwed_ = false;
}

void ChildOutputGuard::queue(PenEvent event, std::string& kept) {
    events_.push_back(std::move(event));
    markerOwed_ = true;
    if (state_ == State::text) putMarker(kept);
}

void ChildOutputGuard::putMarker(std::string& kept) {
    appendPenMarker(kept, events_.size());
    markerOwed_ = false;
}

// An escape sequence's final byte: a set designated reaches libvterm as ASCII, the
// set itself is the pen's.
void ChildOutputGuard::escapeEnded(uint8_t final, std::string& kept) {
    const std::size_t set = designators.find(escapeIntermediate_);
    if (escapeIntermediate_ != 0 && set != std::string_view::npos) {
        kept += 'B';
        queue({PenEvent::designate, static_cast<uint8_t>(set), std::string(1, static_cast<char>(final))}, kept);
        return;
    }
    if (escapeIntermediate_ != 0) {
        // libvterm takes "ESC $ [" as a CSI (and "ESC $ ]" as a string), where a terminal
        // ends the escape at its final byte; a CSI it reads so can overrun its arguments.
        // CAN ends the escape for libvterm just there, as the terminal does.
        kept += stringOrCsiIntroducers.find(static_cast<char>(final)) == std::string_view::npos
                    ? static_cast<char>(final)
                    : static_cast<char>(cancel);
        return;
    }
    kept += static_cast<char>(final);
    if (final == '7') queue({PenEvent::save}, kept);
    else if (final == '8') queue({PenEvent::restore}, kept);
    else if (final == 'c') queue({PenEvent::reset, 1}, kept);
    else if (final == 'n' || final == 'o') queue({PenEvent::shift, static_cast<uint8_t>(final == 'n' ? 2 : 3)}, kept);
}

void ChildOutputGuard::csiEnded(uint8_t final, std::string& kept) {
    if (csiText_.size() >= longestKept) return;  // cut short: nothing is read from it
    if (csiLeader_ == 0 && csiIntermediate_ == 0) {
        if (final == 'm') queue({PenEvent::sgr, 0, csiText_}, kept);
        if (final == 's' && csiText_.empty()) queue({PenEvent::save}, kept);
        if (final == 'u' && csiText_.empty()) queue({PenEvent::restore}, kept);
        if (final == 'J' && csiText_ == "3") queue({PenEvent::eraseSavedLines}, kept);  // libvterm drops it
        return;
    }
    if (csiLeader_ == 0 && csiIntermediate_ == '!' && final == 'p') {
        queue({PenEvent::reset}, kept);
        return;
    }
    if (csiLeader_ == '?' && csiIntermediate_ == 0 && (final == 'h' || final == 'l')) {
        // The alternate screen with the cursor saved, and the cursor save alone.
        for (const int mode : numbersOf(csiText_))
            if (mode == 1048 || mode == 1049) queue({final == 'h' ? PenEvent::save : PenEvent::restore}, kept);
    }
}

void ChildOutputGuard::stringEnded(std::string& kept) {
    if (stringIsOsc_ && stringText_.size() < longestKept && stringText_.rfind("8;", 0) == 0)
        queue({PenEvent::link, 0, stringText_.substr(2)}, kept);
}

// Appends the text from `at` up to the next ESC, SO or SI (or the end) and returns where
// it stopped: characters whole, each malformed one as U+FFFD and a C1 control left out,
// as libvterm would draw them byte by byte; a character cut short by the end waits for
// the next write. The text goes out through a buffer a block at a time, and the last
// character drawn is read from what went out.
std::size_t ChildOutputGuard::text(std::string_view bytes, std::size_t at, std::string& kept) {
    const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t lastFrom = kept.size();  // where the last character is looked for
    bool noneAtFrom = false;             // a C1 control was left out at lastFrom
    char buffer[3 * textBlock + 32];     // each byte at most U+FFFD, a character across the end, four put at once
    while (at < size) {
        const std::size_t blockEnd = std::min(size, at + textBlock);
        TextPlace place{at, buffer, nullptr};
        if (pending_.length != 0) place = continuePartial(data, place, blockEnd, pending_);
        if (pending_.length == 0) place = putTextBlock(data, place, blockEnd, size, pending_);
        at = place.at;
        if (place.noneAt != nullptr) {
            lastFrom = kept.size() + static_cast<std::size_t>(place.noneAt - buffer);
            noneAtFrom = true;
        }
        kept.append(buffer, static_cast<std::size_t>(place.out - buffer));
        if (at < size && textPuts[data[at]].kind == TextByte::stop) break;
    }
    noteLastCharacter(kept, lastFrom, noneAtFrom);
    return at;
}

// The last character drawn of the text appended from `from`: the last one before a
// control (none then), NUL and DEL passed over; unchanged when there is none.
void ChildOutputGuard::noteLastCharacter(const std::string& kept, std::size_t from, bool noneAtFrom) {
    std::size_t end = kept.size();
    while (end > from && (kept[end - 1] == 0 || static_cast<uint8_t>(kept[end - 1]) == del)) --end;
    if (end == from) {
        if (noneAtFrom) lastLength_ = 0;
        return;
    }
    if (static_cast<uint8_t>(kept[end - 1]) < 0x20) {
        lastLength_ = 0;
        return;
    }
    std::size_t start = end - 1;
    while (start > from && isContinuation(static_cast<uint8_t>(kept[start]))) --start;
    lastLength_ = static_cast<uint8_t>(end - start);
    std::copy_n(kept.data() + start, lastLength_, last_);
}

void ChildOutputGuard::csiByte(uint8_t code, std::size_t screenCells, std::string& kept) {
    const char byte = static_cast<char>(code);
    if (state_ == State::csiLeader) {
        if (code >= 0x3C && code <= 0x3F) {
            csiPlain_ = false;
            csiLeader_ = static_cast<char>(code);
            kept += byte;
            return;
        }
        state_ = State::csiArguments;
    }
    if (state_ == State::csiArguments) {
        const bool separator = code == ';' || code == ':';
        if ((isDigit(code) || separator) && csiText_.size() < longestKept) csiText_ += byte;
        if (isDigit(code) || separator) {
            if (csiSeparators_ > mostSeparators || (separator && csiSeparators_ == mostSeparators)) {
                csiSeparators_ = mostSeparators + 1;  // the arguments past 16 go
                return;
            }
            if (separator) ++csiSeparators_;
            else if (csiSeparators_ == 0) csiFirst_ = std::min(csiFirst_ * 10 + (code - '0'), mostRepeats);
            kept += byte;
            return;
        }
        state_ = State::csiIntermediate;
    }
    if (isIntermediate(code)) {
        csiPlain_ = false;
        csiIntermediate_ = static_cast<char>(code);
        kept += byte;
        return;
    }
    state_ = State::text;
    if (code == 'b' && csiPlain_) {
        kept += static_cast<char>(cancel);  // libvterm drops the sequence
        repeat(screenCells, kept);
        return;
    }
    lastLength_ = 0;  // a sequence, or a byte that ends one as invalid
    kept += byte;
    if (code >= 0x40 && code <= 0x7E) csiEnded(code, kept);
}

void ChildOutputGuard::repeat(std::size_t screenCells, std::string& kept) {
    const std::size_t count = std::min<std::size_t>(std::max<uint32_t>(csiFirst_, 1), screenCells);
    for (std::size_t i = 0; i < count; ++i) kept.append(last_, lastLength_);
}

}  // namespace host
