// The child's pen as a current terminal keeps it, which libvterm 0.1.4 cannot: dim,
// conceal, overline, each underline style and its colour, blink, strike, italic, 256 and
// true colours and the OSC 8 hyperlink, with the character sets the text is drawn in.
//
// The guard reads the child's SGR, character set and hyperlink sequences as they pass and
// queues them as pen events; a marker it puts in libvterm's stream makes libvterm hand
// control back at that very place, so that every glyph libvterm draws meets the pen the
// terminal drew it with. An SGR parameter the pen does not know is passed over, never
// read as another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// A colour: the terminal's default, one of the 16 (SGR 30-37, 90-97), one of 256 (SGR 38;5),
// or red, green and blue. A terminal keeps the first two apart even for the same number.
struct Colour {
    enum Kind : uint8_t { standard, basic, indexed, rgb };
    Kind kind = standard;
    uint8_t index = 0, red = 0, green = 0, blue = 0;
    bool operator==(const Colour&) const = default;
};

enum class Underline : uint8_t { none, single, doubled, curly, dotted, dashed };

struct Style {
    enum Flag : uint16_t {
        bold = 1 << 0, dim = 1 << 1, italic = 1 << 2, blink = 1 << 3, reverse = 1 << 4,
        conceal = 1 << 5, strike = 1 << 6, overline = 1 << 7,
        lineDrawing = 1 << 8,  // a cell drawn in the DEC special graphics set
        ukSet = 1 << 9,        // a # drawn in the UK set, as £
    };
    uint16_t flags = 0;
    Underline underline = Underline::none;
    Colour foreground, background, underlineColour;
    uint16_t link = 0;  // 0: none; else an entry of the links table
    bool has(Flag flag) const { return (flags & flag) != 0; }
    bool operator==(const Style&) const = default;
};

// What the guard saw, queued for the model.
struct PenEvent {
    enum Kind : uint8_t { sgr, save, restore, reset, designate, shift, link, eraseSavedLines };
    PenEvent(Kind eventKind, uint8_t eventNumber = 0, std::string eventText = {})
        : kind(eventKind), number(eventNumber), text(std::move(eventText)) {}
    Kind kind;
    uint8_t number;    // designate: the set G0-G3 (with `text` its final byte); shift: the set
    std::string text;  // sgr: the parameters; link: the OSC 8 parameters and address
};

// The sequence that makes libvterm stop at a place and have the queued events applied:
// one it does not know, and hands on (CSI > n z, n the events that take effect there).
void appendPenMarker(std::string& out, std::size_t events);
// The marker at the start of `bytes`: its number and its length; length 0 when there is none.
struct PenMarker {
    std::size_t events = 0, length = 0;
};
PenMarker penMarkerAt(std::string_view bytes);

// The OSC 8 targets in use, each kept once.
class Links {
  public:
    uint16_t idOf(std::string_view target);  // 0 for an empty target: the link ends
    const std::string& target(uint16_t id) const { return targets_[id]; }
    // Forgets every target not marked in `used` (indexed by id); a table that would grow
    // for ever in a session of hours stays as large as the screen's links.
    void keepOnly(const std::vector<bool>& used);
    std::size_t size() const { return targets_.size(); }

  private:
    std::vector<std::string> targets_{std::string()};
};

class Pen {
  public:
    void apply(const PenEvent& event, Links& links);
    const Style& style() const { return style_; }
    // The child's pen for a glyph: with the line drawing set in force, a printable ASCII
    // character is drawn from it.
    bool drawsLines() const { return sets_[shift_] == '0'; }
    char drawnSet() const { return sets_[shift_]; }  // '0', 'A' (UK) or 'B' (ASCII)
    // What puts a terminal into this pen's colours and attributes; into its G0 set and
    // its shift, the only ones drawing changes.
    std::string sgr() const { return sgrOf(style_); }
    std::string characterSets() const;
    uint8_t shift() const { return shift_; }
    char set(int number) const { return sets_[number]; }
    static std::string sgrOf(const Style& style);
    // Marks the links this pen and its saved copy hold.
    void markLinks(std::vector<bool>& used) const;

  private:
    void applySgr(std::string_view parameters);
    struct Saved {
        Style style;
        char sets[4];
        uint8_t shift;
    };
    Style style_;
    char sets_[4] = {'B', 'B', 'B', 'B'};
    uint8_t shift_ = 0;  // the set in GL
    Saved saved_{Style{}, {'B', 'B', 'B', 'B'}, 0};
};

// The Unicode character a DEC special graphics byte stands for, for reading the screen.
uint32_t lineDrawingCharacter(uint32_t ascii);
// The character a cell shows, from the set it was drawn in; and that set ('0', 'A', 'B').
uint32_t drawnCharacter(const Style& style, uint32_t code);
char setOf(const Style& style);

}  // namespace host
