// The child's output as libvterm 0.1.4 can take it without crashing or hanging.
//
// libvterm is handed whatever the child writes, and some of it takes it down:
// - a CSI sequence of more than 16 arguments writes past its argument array: the first
//   16 are kept;
// - a C1 control written as UTF-8 (U+0080 to U+009F) is drawn as a character of width
//   -1, the cursor walks left off the row and a later insert or scroll moves memory
//   outside the screen: it is dropped, as a terminal does not draw it;
// - a repeat (CSI Pn b) loops for ever when the last character had no width and writes
//   past the row after a wide one: the guard draws the repeat itself, as the character
//   written again Pn times (at most a screenful), and libvterm never sees a repeat;
// - so that what libvterm decodes is always what the guard decoded, every character is
//   handed over whole in one write, a malformed byte as U+FFFD.
//
// It also reads what libvterm 0.1.4 does not keep, for the model to keep itself: the SGR
// sequences, the character sets (libvterm is told of an ASCII set wherever a set is
// chosen, so that it draws every byte as itself), the cursor saves and restores that carry
// the pen, the resets, the erase of the saved lines and the OSC 8 hyperlinks. Each is
// queued as a pen event, with a marker (appendPenMarker) put in libvterm's stream where the
// event takes effect.
//
// The guard follows libvterm's parser state by state (text, escape, CSI, strings), so
// that it sees every sequence where libvterm sees it. It carries its state from one
// write of the child to the next, and costs one pass over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/screen/pen.h"

namespace host {

// The first bytes of a UTF-8 character, the rest still to come.
struct Utf8Partial {
    uint8_t bytes[4] = {};
    uint8_t length = 0, total = 0;  // 0: no character is being read
    uint32_t code = 0;              // of the bytes so far
};

class ChildOutputGuard {
  public:
    // Appends to `kept` the bytes libvterm is given for `bytes`; a repeat fills at most
    // `screenCells` cells.
    void filter(std::string_view bytes, std::size_t screenCells, std::string& kept);

    // The pen events of the bytes filtered since the last clear; a marker `CSI > n z` in
    // the kept bytes stands where the events before the n-th take effect.
    const std::vector<PenEvent>& events() const { return events_; }
    void clearEvents();

  private:
    enum class State : uint8_t { text, escape, csiLeader, csiArguments, csiIntermediate, string, stringEscape };
    std::size_t text(std::string_view bytes, std::size_t at, std::string& kept);
    void noteLastCharacter(const std::string& kept, std::size_t from, bool noneAtFrom);
    void csiByte(uint8_t code, std::size_t screenCells, std::string& kept);
    void repeat(std::size_t screenCells, std::string& kept);
    void queue(PenEvent event, std::string& kept);
    void putMarker(std::string& kept);
    void escapeEnded(uint8_t final, std::string& kept);
    void csiEnded(uint8_t final, std::string& kept);
    void stringEnded(std::string& kept);

    State state_ = State::text;

    // The CSI sequence being read: its arguments so far and whether it can be a repeat.
    int csiSeparators_ = 0;
    bool csiPlain_ = true;  // no leader or intermediate byte
    uint32_t csiFirst_ = 0;  // its first argument, up to a screenful
    char escapeIntermediate_ = 0;

    // What the pen events need of the sequence being read: the CSI's leader, intermediate
    // and argument bytes, the string's bytes.
    char csiLeader_ = 0, csiIntermediate_ = 0;
    std::string csiText_;
    bool stringIsOsc_ = false;
    std::string stringText_;
    std::vector<PenEvent> events_;
    bool markerOwed_ = false;  // events came inside a sequence: the marker goes after it

    // The UTF-8 character being read, and the last character drawn (empty: none, or a
    // control came after it).
    Utf8Partial pending_;
    char last_[4] = {};
    uint8_t lastLength_ = 0;
};

}  // namespace host
