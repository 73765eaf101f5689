/*
 * Applies queued pen events to a style, four character sets and a shift, and writes such a pen
 * back as escape bytes for a terminal. An SGR text is first cut into parameters and their colon
 * parts, which then change the style from left to right, so a later one wins over an earlier one.
 * Link targets live in a table outside the pen and a style carries an index into it, so an entry
 * may be dropped once no style holds its index. The marker functions are two ends of one small
 * protocol: one writes into the stream how many events are due, the other reads that number back.
 */
#include "host/terminal/screen/pen.h"

#include <algorithm>

namespace host {

// The number is a running total from the start of the output, as the model applies events until
// that many are done: a marker with 5 after one with 3 applies two more.
void appendPenMarker(std::string& out, std::size_t events) {
    out += "\x1b[>";
    out += std::to_string(events);
    out += 'z';
}

// The caller has already seen the ESC at bytes[0], which is not looked at here. "ESC [ > 1 2 z"
// gives 12 events and length 6; a marker cut off before its z gives length 0.
PenMarker penMarkerAt(std::string_view bytes) {
    // Nine digits keep the number within 32 bits; with a tenth, the byte after the loop is a digit
    // and not z, so it is no marker.
    constexpr std::size_t mostDigits = 9;
    if (bytes.size() < 4 || bytes[1] != '[' || bytes[2] != '>') return {};
    std::size_t events = 0, end = 3;
    for (; end < bytes.size() && end < 3 + mostDigits && bytes[end] >= '0' && bytes[end] <= '9'; ++end)
        events = events * 10 + std::size_t(bytes[end] - '0');
    if (end == 3 || end >= bytes.size() || bytes[end] != 'z') return {};
    return {events, end + 1};
}

namespace {

// Tells a part left out from a written 0: "4:" is a single underline, "4:0" is none.
constexpr int missing = -1;
constexpr std::size_t mostLinks = 4096;  // more at once on one screen is no real program

// An SGR sequence's parameters: each a list of its colon-separated parts.
using Parameter = std::vector<int>;

// Starts with one missing parameter, so an empty text still yields one and acts as SGR 0. "4:3;1"
// becomes {4, 3} and {1}.
std::vector<Parameter> parametersOf(std::string_view text) {
    std::vector<Parameter> parameters(1, Parameter(1, missing));
    for (const char c : text) {
        int& value = parameters.back().back();
        // The cap keeps the next multiplication by ten far from overflowing an int, however many
        // digits come.
        if (c >= '0' && c <= '9') value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 99999);
        else if (c == ':') parameters.back().push_back(missing);
        else if (c == ';') parameters.emplace_back(1, missing);
    }
    return parameters;
}

int valueOr(int value, int otherwise) { return value < 0 ? otherwise : value; }
// A missing part counts as 0 and one above 255 as 255, so the cast cannot wrap round.
uint8_t byteOf(int value) { return static_cast<uint8_t>(std::clamp(valueOr(value, 0), 0, 255)); }

// An extended colour (38, 48, 58): its parts after the first in colon form, or the
// parameters that follow in semicolon form (which it takes). False: not a colour.
bool extendedColour(const std::vector<Parameter>& parameters, std::size_t& at, Colour& colour) {
    const Parameter& own = parameters[at];
    std::vector<int> parts;
    if (own.size() > 1) {
        parts.assign(own.begin() + 1, own.end());
        // 38:2:space:r:g:b names a colour space before the three values; 38:2:r:g:b does not.
        if (valueOr(parts[0], 0) == 2 && parts.size() >= 5) parts.erase(parts.begin() + 1);
    } else {
        // In semicolon form the colour's values are parameters of their own, so `at` is moved onto
        // the last one taken. With 38;5;208;1 it goes from 0 to 2 and the caller's loop goes on at
        // the 1, which is bold.
        const std::size_t first = at + 1;
        if (first >= parameters.size()) return false;
        const std::size_t needs = valueOr(parameters[first][0], 0) == 2 ? 4 : 2;
        for (std::size_t i = first; i < std::min(first + needs, parameters.size()); ++i) parts.push_back(parameters[i][0]);
        // Moved on even when the colour then proves invalid: in 38;5;300;1 the 300 is dropped with
        // the 5, not read as an attribute, and the 1 still sets bold.
        at += parts.size();
    }
    const int kind = valueOr(parts[0], 0);
    // An index out of range or missing is refused and leaves the old colour, unlike the rgb values
    // below, which are clamped.
    if (kind == 5 && parts.size() >= 2 && parts[1] >= 0 && parts[1] <= 255) {
        colour = Colour{Colour::indexed, static_cast<uint8_t>(parts[1])};
        return true;
    }
    if (kind == 2 && parts.size() >= 4) {
        colour = Colour{Colour::rgb, 0, byteOf(parts[1]), byteOf(parts[2]), byteOf(parts[3])};
        return true;
    }
    return false;
}

Colour basicColour(int index) { return Colour{Colour::basic, static_cast<uint8_t>(index)}; }

// The flags set and cleared by one plain parameter.
struct FlagChange {
    int parameter;
    uint16_t set, cleared;
};
// One row for a parameter; 22 clears two flags at once, as bold and dim have no separate end.
constexpr FlagChange flagChanges[] = {
    {1, Style::bold, 0},           {2, Style::dim, 0},          {3, Style::italic, 0},
    {5, Style::blink, 0},          {6, Style::blink, 0},        {7, Style::reverse, 0},
    {8, Style::conceal, 0},        {9, Style::strike, 0},       {22, 0, Style::bold | Style::dim},
    {23, 0, Style::italic},        {25, 0, Style::blink},       {27, 0, Style::reverse},
    {28, 0, Style::conceal},       {29, 0, Style::strike},      {53, Style::overline, 0},
    {55, 0, Style::overline},
};

std::string number(int value) { return std::to_string(value); }

// The base is 38, 48 or 58 for foreground, background and underline. The default colour adds
// nothing, because sgrOf begins with a reset.
std::string colourParameters(const Colour& colour, int base) {
    switch (colour.kind) {
        case Colour::standard:
            return "";
        case Colour::basic:
            // The underline colour has no short form like 30-37, so a basic one goes out by its
            // index.
            if (base == 58) return ";58;5;" + number(colour.index);
            // Index 1 gives 31 for base 38 and 41 for base 48; below, index 9 gives 91 and 101.
            if (colour.index < 8) return ";" + number(base - 8 + colour.index);
            return ";" + number(base + 52 + colour.index - 8);
        case Colour::indexed:
            return ";" + number(base) + ";5;" + number(colour.index);
        case Colour::rgb:
            return ";" + number(base) + ";2;" + number(colour.red) + ";" + number(colour.green) + ";" +
                   number(colour.blue);
    }
    return "";
}

// The DEC special graphics set from 0x5F to 0x7E, as a terminal draws it.
constexpr uint32_t lineDrawing[] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

}  // namespace

uint32_t lineDrawingCharacter(uint32_t ascii) {
    return ascii >= 0x5F && ascii <= 0x7E ? lineDrawing[ascii - 0x5F] : ascii;
}

uint32_t drawnCharacter(const Style& style, uint32_t code) {
    if (style.has(Style::lineDrawing)) return lineDrawingCharacter(code);
    return style.has(Style::ukSet) ? 0xA3 : code;
}

char setOf(const Style& style) {
    return style.has(Style::lineDrawing) ? '0' : style.has(Style::ukSet) ? 'A' : 'B';
}

// Looks for the target among the entries first and for a free one second, so that a target is not
// entered twice when an earlier slot has been freed. Entry 0 stays empty and means no link.
uint16_t Links::idOf(std::string_view target) {
    if (target.empty()) return 0;
    for (std::size_t id = 1; id < targets_.size(); ++id)
        if (targets_[id] == target) return static_cast<uint16_t>(id);
    for (std::size_t id = 1; id < targets_.size(); ++id) {
        if (targets_[id].empty()) {
            targets_[id] = target;
            return static_cast<uint16_t>(id);
        }
    }
    // The limit also keeps an id well inside 16 bits.
    if (targets_.size() >= mostLinks) return 0;  // the screen is full of links: drawn without
    targets_.emplace_back(target);
    return static_cast<uint16_t>(targets_.size() - 1);
}

// Entries are emptied and not erased, since erasing would shift the ids that cells hold. An
// unmarked id may be given to another target next, so every style still in use must have been
// marked before.
void Links::keepOnly(const std::vector<bool>& used) {
    for (std::size_t id = 1; id < targets_.size(); ++id)
        if (id >= used.size() || !used[id]) targets_[id].clear();
}

void Pen::apply(const PenEvent& event, Links& links) {
    switch (event.kind) {
        case PenEvent::sgr:
            applySgr(event.text);
            return;
        case PenEvent::save:
            // The style is saved with its link, which is why markLinks also looks at the saved
            // copy.
            saved_ = Saved{style_, {sets_[0], sets_[1], sets_[2], sets_[3]}, shift_};
            return;
        case PenEvent::restore:
            // Without an earlier save this brings back the default style and ASCII sets that
            // saved_ starts with.
            style_ = saved_.style;
            std::copy_n(saved_.sets, 4, sets_);
            shift_ = saved_.shift;
            return;
        // The whole pen is replaced, saved copy included, so a restore after a reset gives the
        // defaults.
        case PenEvent::reset:
            *this = Pen();
            return;
        case PenEvent::designate:
            // A set other than line drawing or UK is kept as ASCII; the mask keeps the index
            // within the four sets.
            sets_[event.number & 3] = event.text == "0" || event.text == "A" ? event.text[0] : 'B';
            return;
        case PenEvent::shift:
            shift_ = event.number & 3;
            return;
        case PenEvent::link: {
            // OSC 8 ; parameters ; target: an empty target ends the link.
            const std::size_t split = event.text.find(';');
            // A text of just ";" has an empty target and ends the link, and so does one without a
            // semicolon. Otherwise parameters and target are stored together, so one address under
            // two ids makes two entries.
            const bool ends = split == std::string::npos || split + 1 == event.text.size();
            style_.link = ends ? 0 : links.idOf(event.text);
            return;
        }
        case PenEvent::eraseSavedLines:  // the screen's, not the pen's
            return;
    }
}

void Pen::applySgr(std::string_view text) {
    const std::vector<Parameter> parameters = parametersOf(text);
    for (std::size_t at = 0; at < parameters.size(); ++at) {
        const Parameter& parameter = parameters[at];
        const int value = valueOr(parameter[0], 0);
        if (value == 0) {
            const uint16_t link = style_.link;  // a hyperlink is no attribute
            style_ = Style{};
            style_.link = link;
        } else if (value == 4) {
            // A plain 4 is a single underline and 4:3 a curly one; a kind above 5 has no
            // enumerator and leaves the underline as it was.
            const int kind = parameter.size() > 1 ? valueOr(parameter[1], 1) : 1;
            if (kind <= 5) style_.underline = static_cast<Underline>(kind);
        } else if (value == 21) {
            style_.underline = Underline::doubled;
        } else if (value == 24) {
            style_.underline = Underline::none;
        } else if (value >= 30 && value <= 37) {
            style_.foreground = basicColour(value - 30);
        } else if (value >= 40 && value <= 47) {
            style_.background = basicColour(value - 40);
        } else if (value >= 90 && value <= 97) {
            style_.foreground = basicColour(value - 90 + 8);
        } else if (value >= 100 && value <= 107) {
            style_.background = basicColour(value - 100 + 8);
        } else if (value == 39) {
            style_.foreground = Colour{};
        } else if (value == 49) {
            style_.background = Colour{};
        } else if (value == 59) {
            style_.underlineColour = Colour{};
        } else if (value == 38 || value == 48 || value == 58) {
            Colour colour;
            // `at` may already stand past the values that were refused, so going on does not read
            // them again.
            if (!extendedColour(parameters, at, colour)) continue;
            (value == 38 ? style_.foreground : value == 48 ? style_.background : style_.underlineColour) = colour;
        } else {
            // A parameter without a row in the table changes nothing.
            for (const FlagChange& change : flagChanges) {
                if (change.parameter != value) continue;
                style_.flags = static_cast<uint16_t>((style_.flags | change.set) & ~change.cleared);
            }
        }
    }
}

// The leading 0 makes the result independent of the pen before it: bold in basic red is "ESC
// [0;1;31m". Equal styles give equal strings, which lets the painter skip a repeat. Link and
// character set are not part of it.
std::string Pen::sgrOf(const Style& style) {
    std::string out = "\x1b[0";
    static constexpr std::pair<Style::Flag, const char*> flags[] = {
        {Style::bold, ";1"},    {Style::dim, ";2"},     {Style::italic, ";3"},  {Style::blink, ";5"},
        {Style::reverse, ";7"}, {Style::conceal, ";8"}, {Style::strike, ";9"}, {Style::overline, ";53"},
    };
    for (const auto& [flag, parameter] : flags)
        if (style.has(flag)) out += parameter;
    // Indexed by the Underline value, so the order must stay that of the enum.
    static constexpr const char* underlines[] = {"", ";4", ";4:2", ";4:3", ";4:4", ";4:5"};
    out += underlines[static_cast<int>(style.underline)];
    out += colourParameters(style.foreground, 38);
    out += colourParameters(style.background, 48);
    out += colourParameters(style.underlineColour, 58);
    return out + "m";
}

void Pen::markLinks(std::vector<bool>& used) const {
    for (const uint16_t link : {style_.link, saved_.style.link})
        if (link < used.size()) used[link] = true;
}

// Names G0 and then the shift, by SI, SO, ESC n or ESC o for sets 0 to 3. G1 to G3 are left out,
// because painting changes G0 alone.
std::string Pen::characterSets() const {
    static constexpr const char* shifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
    return std::string("\x1b(") + sets_[0] + shifts[shift_];
}

}  // namespace host
