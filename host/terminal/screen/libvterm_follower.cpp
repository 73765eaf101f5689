#include "host/terminal/screen/libvterm_follower.h"

#include <array>

namespace host {

namespace {

constexpr uint8_t escape = 0x1B, cancel = 0x18, substitute = 0x1A, bell = 0x07, del = 0x7F;
constexpr long largestArgument = 1L << 30;  // past any mode number

// The continuation bytes a UTF-8 lead byte announces, as libvterm's decoder counts them.
uint8_t continuationsAfter(uint8_t lead) {
    return lead >= 0xFC ? 5 : lead >= 0xF8 ? 4 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
}

}  // namespace

std::size_t LibvtermFollower::libvtermRun(std::string_view bytes, std::size_t at, std::size_t most) {
    const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t first = at;
    while (at < bytes.size() && !follow(data[at++]) && at - first < most) {
    }
    while (at < bytes.size() && !resetSeen_) {
        if (at - first >= most && (data[at] & 0xC0) != 0x80) break;
        if (state_ == State::normal && modelMayTake(bytes, at)) break;
        follow(data[at++]);
    }
    return at;
}

// Between sequences: a byte the model may take itself, where libvterm's run ends.
bool LibvtermFollower::modelMayTake(std::string_view bytes, std::size_t at) const {
    switch (plainKinds[static_cast<uint8_t>(bytes[at])]) {
        case PlainKind::ascii:
        case PlainKind::twoBytes:
        case PlainKind::replacement:
            return drawsPlainly();
        case PlainKind::carriageReturn:
        case PlainKind::backspace:
        case PlainKind::ignored:
            return movesPlainly();
        case PlainKind::escape:  // perhaps the guard's pen marker, which the model reads itself
            return movesPlainly() && bytes.substr(at, 3) == "\x1b[>";
        case PlainKind::other:
            return false;
    }
    return false;
}

bool LibvtermFollower::follow(uint8_t byte) {
    // The bytes the parser acts on in every state, before the state's own.
    if (byte == 0x00 || byte == del) return state_ == State::normal;
    if (byte == cancel || byte == substitute) {
        state_ = State::normal;
        return true;
    }
    if (byte == escape) {
        state_ = state_ == State::string ? State::escapeInString : State::escape;
        intermediates_ = false;
        return false;
    }
    if (byte == bell && state_ == State::string) {
        state_ = State::normal;
        return true;
    }
    if (byte < 0x20) return state_ == State::normal;  // a control, carried out in any state
    switch (state_) {
        case State::normal:
            textByte(byte);
            return true;
        case State::string:
            return false;
        case State::escapeInString:
            if (byte == '\\') {
                state_ = State::normal;
                return true;
            }
            state_ = State::escape;
            [[fallthrough]];
        case State::escape:
            return escapeByte(byte);
        default:
            return csiByte(byte);
    }
}

bool LibvtermFollower::escapeByte(uint8_t byte) {
    if (byte == '[') {
        state_ = State::csiLeader;
        leader_ = 0;
        csiIntermediates_ = false;
        firstArgument_ = -1;
        firstArgumentDone_ = false;
        return false;
    }
    if (byte == 'P' || byte == ']') {
        state_ = State::string;
        return false;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        intermediates_ = true;
        return false;
    }
    if (byte >= 0x80) return false;  // dropped, the escape goes on
    // A C1 control in its 7-bit form (SS2 and SS3 among them), or an escape sequence.
    if (!intermediates_ && (byte == 'N' || byte == 'O')) singleShift_ = true;
    if (!intermediates_ && byte == 'c') reset();
    state_ = State::normal;
    return true;
}

bool LibvtermFollower::csiByte(uint8_t byte) {
    if (state_ == State::csiLeader) {
        if (byte >= 0x3C && byte <= 0x3F) {
            leader_ = leader_ == 0 ? byte : 1;
            return false;
        }
        state_ = State::csiArguments;
    }
    if (state_ == State::csiArguments) {
        if (byte >= '0' && byte <= '9') {
            if (!firstArgumentDone_) {
                firstArgument_ = firstArgument_ < 0 ? 0 : firstArgument_;
                if (firstArgument_ < largestArgument) firstArgument_ = firstArgument_ * 10 + (byte - '0');
            }
            return false;
        }
        if (byte == ':' || byte == ';') {
            firstArgumentDone_ = true;
            return false;
        }
        state_ = State::csiIntermediate;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        csiIntermediates_ = true;
        return false;
    }
    state_ = State::normal;
    if (byte >= 0x40 && byte <= 0x7E) csiEnded(byte);
    return true;
}

// libvterm sets a mode from the sequence's first argument alone.
void LibvtermFollower::csiEnded(uint8_t final) {
    if (csiIntermediates_ || (final != 'h' && final != 'l')) return;
    const bool set = final == 'h';
    if (leader_ == 0 && firstArgument_ == 4) insert_ = set;
    if (leader_ == '?' && firstArgument_ == 69) sideMargins_ = set;
    if (leader_ == '?' && firstArgument_ == 6) origin_ = set;
}

// The UTF-8 decoder's count of the bytes it waits for. The guard writes a character whole
// or U+FFFD in its place: a lead byte is left open only by a control after it, and the
// character after that control completes or ends it.
void LibvtermFollower::textByte(uint8_t byte) {
    if (singleShift_ && byte < 0x80) singleShift_ = false;
    if (byte < 0x80) return;
    if (byte < 0xC0) {
        if (openBytes_ > 0) --openBytes_;
        return;
    }
    if (byte < 0xFE) openBytes_ = continuationsAfter(byte);
}

void LibvtermFollower::reset() {
    resetSeen_ = true;
    insert_ = false;
    sideMargins_ = false;
    origin_ = false;
    singleShift_ = false;
}

}  // namespace host
