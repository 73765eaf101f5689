// What libvterm 0.1.4's parser and state machine make of the bytes it is given, as far as
// the screen model needs to know to draw plain text itself in libvterm's place: whether
// the parser stands between sequences, and whether a character would be drawn plainly
// there (insert mode off, no left and right margins, no single shift waiting, no UTF-8
// character left open by a control).
//
// It follows the parser byte by byte as libvterm 0.1.4 reads it, quirks included: the
// modes are set from a CSI's first argument only, a soft reset is not understood, a
// control inside a sequence is carried out there. The bytes it follows are the guard's
// (child_output_guard.h): whole characters, a malformed byte as U+FFFD, so that a UTF-8
// character is left open only by a lead byte that a control follows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace host {

// What a byte between sequences is to the model's own drawing: printable ASCII, the lead
// of a two-byte UTF-8 character (drawn when it neither combines nor is wide), the lead of
// U+FFFD (what the guard writes for a malformed byte); CR, BS and the controls libvterm
// does nothing with (the shifts among them: every set is ASCII to libvterm); ESC, which
// may start the guard's pen marker; the rest is libvterm's.
enum class PlainKind : uint8_t { other, ascii, twoBytes, replacement, carriageReturn, backspace, ignored, escape };
inline constexpr auto plainKinds = [] {
    std::array<PlainKind, 256> kinds{};
    for (int byte = 0; byte < 0x20; ++byte) kinds[byte] = PlainKind::ignored;
    for (const int byte : {0x09, 0x0A, 0x0B, 0x0C}) kinds[byte] = PlainKind::other;
    kinds['\r'] = PlainKind::carriageReturn;
    kinds['\b'] = PlainKind::backspace;
    kinds[0x1B] = PlainKind::escape;
    kinds[0x7F] = PlainKind::ignored;
    for (int byte = 0x20; byte < 0x7F; ++byte) kinds[byte] = PlainKind::ascii;
    for (int byte = 0xC2; byte <= 0xDF; ++byte) kinds[byte] = PlainKind::twoBytes;
    kinds[0xEF] = PlainKind::replacement;
    return kinds;
}();

class LibvtermFollower {
  public:
    // Follows the bytes from `at` that libvterm must take before the model could take
    // any itself: the first character, control or sequence, then on to the next byte
    // that starts plain text, is a control the model carries out (CR, BS, one that
    // libvterm ignores) or may start a pen marker (CSI >), or to a character's start past
    // `most` bytes. Returns where they end.
    std::size_t libvtermRun(std::string_view bytes, std::size_t at, std::size_t most);
    // A full reset was among them (once): libvterm's character sets are its defaults again.
    bool takeReset() { return std::exchange(resetSeen_, false); }

    // Between sequences, CR and BS move the cursor as libvterm would (with left and right
    // margins, libvterm's moves keep its cursor inside them in origin mode, CR's does not).
    // In origin mode a move keeps the cursor inside the scroll region, even one that was
    // outside it: the model draws no text itself then.
    bool movesPlainly() const { return state_ == State::normal && !sideMargins_ && !origin_; }
    // A character would be drawn plainly, as it comes.
    bool drawsPlainly() const {
        return movesPlainly() && !insert_ && !singleShift_ && openBytes_ == 0;
    }

  private:
    enum class State : uint8_t { normal, escape, csiLeader, csiArguments, csiIntermediate, string, escapeInString };
    bool modelMayTake(std::string_view bytes, std::size_t at) const;
    // Follows one byte; true when it ended a character, control or sequence.
    bool follow(uint8_t byte);
    bool escapeByte(uint8_t byte);
    bool csiByte(uint8_t byte);
    void csiEnded(uint8_t final);
    void textByte(uint8_t byte);
    void reset();

    State state_ = State::normal;
    bool intermediates_ = false;  // of the escape being read
    // The CSI being read, as far as its meaning here goes: its leader (0 none, 1 more
    // than one), whether it has intermediates, its first argument (-1 missing).
    int leader_ = 0;
    bool csiIntermediates_ = false;
    long firstArgument_ = -1;
    bool firstArgumentDone_ = false;

    bool insert_ = false;
    bool sideMargins_ = false;
    bool origin_ = false;
    bool singleShift_ = false;
    bool resetSeen_ = false;
    uint8_t openBytes_ = 0;  // continuation bytes the UTF-8 decoder waits for
};

}  // namespace host
