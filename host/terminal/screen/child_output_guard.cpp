#include "host/terminal/screen/child_output_guard.h"

#include <algorithm>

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

std::vector<int> numbersOf(std::string_view text) {
    std::vector<int> numbers(1, 0);
    for (const char c : text) {
        if (c >= '0' && c <= '9') numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 99999);
        else numbers.push_back(0);
    }
    return numbers;
}

bool isPrintableAscii(uint8_t code) { return code >= 0x20 && code < 0x7F; }
bool isDigit(uint8_t code) { return code >= '0' && code <= '9'; }
bool isIntermediate(uint8_t code) { return code >= 0x20 && code <= 0x2F; }

// A decoded character that libvterm would draw wrongly or that is no character.
bool malformed(uint32_t code, uint8_t length) {
    constexpr uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    return code < shortest[length] || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
           code == 0xFFFF || code > 0x10FFFF;
}

// The length of the well-formed UTF-8 character, drawn (no C1 control), that `bytes` start
// with; 0 when they start with none, or with only a part of one.
uint8_t drawnCharacterLength(std::string_view bytes) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    if (lead < 0xC2 || lead >= 0xF8) return 0;
    const uint8_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (bytes.size() < length) return 0;
    uint32_t code = lead & (0x7Fu >> length);
    for (uint8_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    return malformed(code, length) || code <= 0x9F ? 0 : length;
}

}  // namespace

void ChildOutputGuard::filter(std::string_view bytes, std::size_t screenCells, std::string& kept) {
    kept.reserve(kept.size() + bytes.size());
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (markerOwed_ && state_ == State::text) putMarker(kept);
        // Plain text, most of any output, goes over in one piece.
        if (state_ == State::text && pendingLength_ == 0) {
            const std::size_t end = plainText(bytes, at, kept);
            if (end > at) {
                at = end - 1;
                continue;
            }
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
        case State::text:
            textByte(code, kept);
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
    kept += "\x1b[>";
    kept += std::to_string(events_.size());
    kept += 'z';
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

// Appends the run of plain text from `at` and returns where it ends: printable ASCII,
// whole UTF-8 characters that are drawn, the line controls (CR, LF, tab), which libvterm
// takes as they come, and the bytes that stand alone as no character (a continuation
// byte without its lead, a lead byte followed by no continuation), each as U+FFFD, as
// the byte-wise rules would draw them. The last character drawn is noted as they would
// note it.
std::size_t ChildOutputGuard::plainText(std::string_view bytes, std::size_t at, std::string& kept) {
    const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::size_t end = at, copied = at;
    std::size_t lastAt = 0;
    uint8_t lastLength = lastLength_;
    bool lastReplaced = false;
    while (end < bytes.size()) {
        const std::size_t ascii = end;
        while (end < bytes.size() && isPrintableAscii(data[end])) ++end;
        if (end > ascii) {
            lastAt = end - 1;
            lastLength = 1;
            lastReplaced = false;
            continue;
        }
        if (data[end] == '\r' || data[end] == '\n' || data[end] == '\t') {
            lastLength = 0;
            ++end;
            continue;
        }
        const uint8_t length = drawnCharacterLength(bytes.substr(end));
        if (length != 0) {
            lastAt = end;
            lastLength = length;
            lastReplaced = false;
            end += length;
            continue;
        }
        const uint8_t code = data[end];
        const bool continuation = code >= 0x80 && code < 0xC0;
        // A lead byte ends as U+FFFD when a character or another lead follows it (a control
        // between leaves it waiting, as libvterm does).
        const uint8_t next = end + 1 < bytes.size() ? data[end + 1] : 0;
        const bool leadAlone = code >= 0xC0 && (code >= 0xF8 || (next >= 0x20 && next != 0x7F && (next & 0xC0) != 0x80));
        if (!continuation && !leadAlone) break;
        kept.append(bytes.data() + copied, end - copied);
        kept.append(replacement, 3);
        copied = ++end;
        lastLength = 3;
        lastReplaced = true;
    }
    kept.append(bytes.data() + copied, end - copied);
    if (lastReplaced) std::copy_n(replacement, 3, last_);
    else if (end > at && lastLength != 0) std::copy_n(bytes.data() + lastAt, lastLength, last_);
    lastLength_ = lastLength;
    return end;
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

// A malformed character: U+FFFD in its place, as libvterm would draw it.
void ChildOutputGuard::endCharacter(std::string& kept) {
    kept.append(replacement, 3);
    std::copy_n(replacement, 3, last_);
    lastLength_ = 3;
    pendingLength_ = 0;
}

void ChildOutputGuard::textByte(uint8_t code, std::string& kept) {
    const char byte = static_cast<char>(code);
    if (code < 0x80) {
        if (pendingLength_ != 0) endCharacter(kept);
        kept += byte;
        last_[0] = byte;
        lastLength_ = 1;
        return;
    }
    if (code < 0xC0) {  // a continuation byte
        if (pendingLength_ == 0) {
            endCharacter(kept);
            return;
        }
        pending_[pendingLength_++] = byte;
        pendingCode_ = (pendingCode_ << 6) | (code & 0x3F);
        if (pendingLength_ < pendingTotal_) return;
        if (malformed(pendingCode_, pendingTotal_)) {
            endCharacter(kept);
            return;
        }
        pendingLength_ = 0;
        if (pendingCode_ <= 0x9F) {  // a C1 control: not drawn
            lastLength_ = 0;
            return;
        }
        kept.append(pending_, pendingTotal_);
        std::copy_n(pending_, pendingTotal_, last_);
        lastLength_ = pendingTotal_;
        return;
    }
    if (pendingLength_ != 0) endCharacter(kept);
    if (code >= 0xF8) {  // no UTF-8 lead byte
        endCharacter(kept);
        return;
    }
    pendingTotal_ = code >= 0xF0 ? 4 : code >= 0xE0 ? 3 : 2;
    pendingCode_ = code & (0x7Fu >> pendingTotal_);
    pending_[0] = byte;
    pendingLength_ = 1;
}

}  // namespace host
