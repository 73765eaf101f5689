#include "host/terminal/screen/screen_model.h"

#include <vterm.h>

#include <cstring>
#include <utility>

#include <algorithm>
#include <array>

#include "host/terminal/screen/cell_store.h"
#include "host/terminal/screen/libvterm_follower.h"
#include "host/terminal/screen/pen.h"

#include "host/terminal/text/codepage.h"

namespace host {

namespace {

constexpr uint8_t childDefaultForeground = 0x07;  // light grey
constexpr uint8_t childDefaultBackground = 0x00;  // black
// libvterm is given a flood in parts of about this size, each cut before a character;
// the terminal's queue is written between them.
constexpr std::size_t libvtermPart = 4096;
constexpr int mostHiddenLines = 256;  // rows and columns a BIOS call can name
constexpr std::size_t linksBeforeSweep = 256;  // distinct link targets before unused ones go
constexpr const char* designateG0 = "\x1b(";  // and the set's final byte
constexpr const char* shiftIn = "\x0f";

std::string linkSequence(const std::string& target) { return "\x1b]8;" + (target.empty() ? ";" : target) + "\x1b\\"; }

// PC colour numbers (blue is 1, red 4) and ANSI ones (red is 1, blue 4) differ in the
// order of their three bits; the same table turns either into the other.
constexpr uint8_t pcAnsiSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 PC colours as a VGA shows them, in PC order.
struct Rgb {
    int r, g, b;
};
constexpr Rgb pcPalette[16] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

uint8_t nearestPcColour(int r, int g, int b) {
    uint8_t best = 0;
    long bestDistance = -1;
    for (uint8_t i = 0; i < 16; ++i) {
        const long dr = r - pcPalette[i].r, dg = g - pcPalette[i].g, db = b - pcPalette[i].b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The 256-colour palette as xterm has it: the 16, a 6x6x6 cube, 24 greys.
Rgb rgbOfIndex(uint8_t index) {
    if (index < 16) return pcPalette[index < 8 ? pcAnsiSwap[index] : 8 + pcAnsiSwap[index - 8]];
    if (index >= 232) {
        const int grey = 8 + 10 * (index - 232);
        return Rgb{grey, grey, grey};
    }
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return Rgb{levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
}

uint8_t pcColour(const Colour& colour, bool foreground) {
    switch (colour.kind) {
        case Colour::standard:
            return foreground ? childDefaultForeground : childDefaultBackground;
        case Colour::basic:
        case Colour::indexed:
            if (colour.index < 16)
                return colour.index < 8 ? pcAnsiSwap[colour.index] : static_cast<uint8_t>(8 + pcAnsiSwap[colour.index - 8]);
            {
                const Rgb rgb = rgbOfIndex(colour.index);
                return nearestPcColour(rgb.r, rgb.g, rgb.b);
            }
        case Colour::rgb:
            return nearestPcColour(colour.red, colour.green, colour.blue);
    }
    return childDefaultForeground;
}

// The characters of a child's cell as it was drawn, as UTF-8: a line drawing cell as the
// byte it was drawn with (the terminal is put in that set for it).
void appendCharacters(std::string& out, const StoredCell& cell) {
    for (int i = 0; i < charactersPerCell && cell.characters[i] != 0; ++i) out += utf8Of(cell.characters[i]);
}

bool sameCell(const std::optional<Cell>& a, const std::optional<Cell>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->character == b->character && a->attribute == b->attribute);
}

std::string number(int value) { return std::to_string(value); }

std::string overlayPen(uint8_t attribute) {
    const uint8_t foreground = attribute & 0x0F;
    const uint8_t background = (attribute >> 4) & 0x07;
    const int fg = foreground < 8 ? 30 + pcAnsiSwap[foreground] : 90 + pcAnsiSwap[foreground - 8];
    std::string pen = "\x1b[0;" + number(fg) + ";" + number(40 + pcAnsiSwap[background]);
    if (attribute & 0x80) pen += ";5";
    return pen + "m";
}

}  // namespace

struct ScreenModel::Vt {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    CellStore store;
    Pen pen;
    Links links;
    std::function<void(std::string_view)> answerChild;
    const std::vector<PenEvent>* events = nullptr;  // of the output being parsed
    std::size_t eventsApplied = 0;

    bool cursorVisible = true;  // as the child set it
    bool alternateErase = false;  // the alternate screen starts erased in the default colours
    struct {
        int row = -1, column = -1, width = 0;
    } lastGlyph;  // the last character drawn
    // The row of the last character drawn, followed as it scrolls, while nothing but
    // text came after it: a character libvterm then draws at the start of the next row
    // wrapped onto it.
    int wrapRow = -1;
    bool wrapPending = false;  // at a resize: the cursor waits at the right edge
    bool wrapAfterResize = false;  // and after it

    Vt(int rows, int columns) : store(rows, columns) {}

    void applyEvents(std::size_t upTo) {
        if (!events) return;
        for (upTo = std::min(upTo, events->size()); eventsApplied < upTo; ++eventsApplied) {
            const PenEvent& event = (*events)[eventsApplied];
            pen.apply(event, links);
            // A full reset erased the screen in the pen it had before.
            if (event.kind == PenEvent::reset && event.number == 1) {
                store.erase(CellRect{0, store.rows(), 0, store.columns()}, Style{});
                store.forgetReaches();
            }
            if (event.kind == PenEvent::link && links.size() >= linksBeforeSweep) sweepLinks();
            if (event.kind == PenEvent::eraseSavedLines) store.eraseSavedLines();
        }
    }

    void sweepLinks() {
        std::vector<bool> used(links.size(), false);
        store.forEachCell([&used](const StoredCell& cell) {
            if (cell.style.link < used.size()) used[cell.style.link] = true;
        });
        pen.markLinks(used);
        links.keepOnly(used);
    }

    Style eraser() {
        Style style;
        if (!std::exchange(alternateErase, false)) style.background = pen.style().background;
        return style;
    }

    static Vt& of(void* user) { return *static_cast<Vt*>(user); }

    // Every character the child draws comes here: a flood's every byte.
    static int putGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        Vt& self = of(user);
        if (pos.row < 0 || pos.row >= self.store.rows() || pos.col < 0 || pos.col >= self.store.columns() ||
            info->chars[0] == 0)
            return 1;
        self.draw(pos.row, pos.col, info->chars, static_cast<uint8_t>(std::max(info->width, 1)));
        return 1;
    }

    // A character at a cell, as libvterm has it drawn; `chars` end at the first 0.
    void draw(int rowNumber, int column, const uint32_t* chars, uint8_t width) {
        const int columns = store.columns();
        if (column == 0 && wrapRow >= 0 && wrapRow == rowNumber - 1) store.markWrapped(wrapRow);
        StoredCell* const row = &store.at(rowNumber, 0);
        StoredCell& cell = row[column];
        if (cell.width == 2 || cell.continuation()) {
            // Half of a wide character written over: its other half becomes a blank.
            StoredCell blank;
            blank.characters[0] = ' ';
            if (cell.continuation() && column > 0) row[column - 1] = blank;
            if (!cell.continuation() && width < 2 && column + 1 < columns) row[column + 1] = blank;
        }
        cell.characters[0] = chars[0];
        cell.characters[1] = chars[1];
        cell.characters[2] = chars[1] != 0 ? chars[2] : 0;
        cell.style = pen.style();
        if (pen.drawsLines() && chars[0] >= 0x20 && chars[0] < 0x7F) cell.style.flags |= Style::lineDrawing;
        if (pen.drawnSet() == 'A' && chars[0] == '#') cell.style.flags |= Style::ukSet;  // the set's only change
        cell.width = width;
        if (width == 2 && column + 1 < columns) {
            StoredCell& right = row[column + 1];
            right = cell;
            right.characters[0] = continuationCell;
            right.characters[1] = right.characters[2] = 0;
        }
        store.widen(rowNumber, std::min(column + width, columns));
        lastGlyph = {rowNumber, column, width};
        wrapRow = rowNumber;
    }

    // Where the cursor stands once libvterm has drawn the last character: after it, or
    // on it when it reached the right edge (a wide one as well as a narrow one).
    bool afterLastGlyph(VTermPos pos) const {
        const int after = lastGlyph.column + lastGlyph.width;
        return pos.row == wrapRow && pos.col == (after < store.columns() ? after : lastGlyph.column);
    }

    static int moveCursor(VTermPos pos, VTermPos, int, void* user) {
        Vt& self = of(user);
        if (!self.afterLastGlyph(pos)) self.wrapRow = -1;  // anything but the text's own move
        return 1;
    }

    // Plain text drawn here in libvterm's place: libvterm takes a flood's characters one
    // by one, with a callback for each, where most are printable ones and CR. The cursor
    // stays on its row meanwhile, and off the last two columns, where libvterm decides
    // on a wrap; libvterm is put where the text left it when it takes over again.
    LibvtermFollower follower;
    struct {
        bool active = false;
        int row = 0, column = 0, startColumn = 0;
        bool glyphs = false;   // characters may be drawn, not only the cursor moved
        int glyphColumn = -1;  // of the last character drawn; -1: none
        // The row's cells and the pen's style, for the cells drawn plainly, and how far
        // they reach (the row's reach and the last character are noted once they end).
        StoredCell* cells = nullptr;
        Style style;
        bool styleVaries = false;  // the line drawing or UK set marks some characters
        int reach = 0;
    } own;

    std::size_t drawPlainText(std::string_view bytes, std::size_t at);
    std::size_t drawGlyphRun(const uint8_t* data, std::size_t at, std::size_t size, int lastColumn);
    void drawPlainly(uint32_t code) {
        StoredCell& cell = own.cells[own.column];
        if (own.column == 0 || cell.width != 1 || cell.continuation() || own.styleVaries) {
            noteGlyphs();
            const uint32_t chars[2] = {code, 0};
            draw(own.row, own.column, chars, 1);
        } else {
            cell.characters[0] = code;
            cell.characters[1] = cell.characters[2] = 0;
            cell.style = own.style;
            own.reach = own.column + 1;
        }
        own.glyphColumn = own.column++;
    }
    // What `draw` notes of each character, for those drawn plainly since.
    void noteGlyphs() {
        if (own.reach == 0) return;
        store.widen(own.row, own.reach);
        lastGlyph = {own.row, own.glyphColumn, 1};
        wrapRow = own.row;
        own.reach = 0;
    }
    void moveOwnCursor(int column) {
        if (column == own.column) return;
        noteGlyphs();
        own.column = column;
        if (!afterLastGlyph(VTermPos{own.row, column})) wrapRow = -1;
    }
    void handBack();
    void write(std::string_view bytes) {
        if (!bytes.empty()) vterm_input_write(vt, bytes.data(), bytes.size());
    }

    static CellRect rectOf(VTermRect rect) { return CellRect{rect.start_row, rect.end_row, rect.start_col, rect.end_col}; }

    static int scrollRect(VTermRect rect, int downward, int rightward, void* user) {
        Vt& self = of(user);
        // Whole rows move as row slots; anything else libvterm moves and erases by itself.
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != self.store.columns()) return 0;
        self.store.scrollRows(rectOf(rect), downward, self.eraser());
        if (self.wrapRow >= rect.start_row && self.wrapRow < rect.end_row) {
            self.wrapRow -= downward;
            if (self.wrapRow < rect.start_row || self.wrapRow >= rect.end_row) self.wrapRow = -1;
        }
        return 1;
    }

    static int moveRect(VTermRect to, VTermRect from, void* user) {
        of(user).store.move(rectOf(to), rectOf(from));
        return 1;
    }

    static int erase(VTermRect rect, int, void* user) {
        Vt& self = of(user);
        self.store.erase(rectOf(rect), self.eraser());
        return 1;
    }

    static int setTermProp(VTermProp property, VTermValue* value, void* user) {
        Vt& self = of(user);
        if (property == VTERM_PROP_CURSORVISIBLE) self.cursorVisible = value->boolean != 0;
        if (property == VTERM_PROP_ALTSCREEN) {
            self.store.useAlternate(value->boolean != 0);
            self.alternateErase = value->boolean != 0;
            if (value->boolean) self.store.forgetReaches();
        }
        return 1;
    }

    static int resize(int rows, int columns, VTermPos* delta, void* user) {
        Vt& self = of(user);
        VTermPos cursor{};
        vterm_state_get_cursorpos(self.state, &cursor);
        const int oldColumns = self.store.columns();
        const CellStore::Cursor to =
            self.store.resize(rows, columns, CellStore::Cursor{cursor.row, self.wrapPending ? oldColumns : cursor.col});
        // libvterm moves a cursor that waited at the old right edge on by one, where it can.
        const int column = self.wrapPending && cursor.col < columns - 1 ? cursor.col + 1 : cursor.col;
        delta->row = to.row - cursor.row;
        delta->col = std::min(to.column, columns - 1) - column;
        self.wrapAfterResize = to.column >= columns;
        self.wrapRow = -1;
        return 1;
    }

    // The guard's marker: the pen events before it take effect here.
    static int unknownCsi(const char* leader, const long arguments[], int count, const char*, char command, void* user) {
        if (command == 'z' && leader && leader[0] == '>' && count >= 1 && !CSI_ARG_IS_MISSING(arguments[0]))
            of(user).applyEvents(static_cast<std::size_t>(CSI_ARG(arguments[0])));
        return 1;
    }

    static void output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<Vt*>(user);
        if (self->answerChild) self->answerChild(std::string_view(bytes, length));
    }
};

namespace {

// The characters below U+0800 that libvterm 0.1.4 draws as combining with the one before
// (its own table's first intervals); the others from U+00A0 on are one column wide.
struct CodeRange {
    uint32_t first, last;
};
constexpr CodeRange combiningBelow800[] = {
    {0x0300, 0x036F}, {0x0483, 0x0486}, {0x0488, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0600, 0x0603}, {0x0610, 0x0615},
    {0x064B, 0x065E}, {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x070F, 0x070F}, {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x07EB, 0x07F3},
};
constexpr auto narrowBelow800 = [] {
    std::array<bool, 0x800> narrow{};
    for (uint32_t code = 0xA0; code < 0x800; ++code) narrow[code] = true;
    for (const CodeRange range : combiningBelow800)
        for (uint32_t code = range.first; code <= range.last; ++code) narrow[code] = false;
    return narrow;
}();

// libvterm draws the bytes of every set as themselves; a set of its own default (UTF-8
// after a reset) would keep a second UTF-8 decoder with a state of its own.
constexpr std::string_view asciiSets = "\x1b(B\x1b)B\x1b*B\x1b+B";

}  // namespace

// Draws the plain text from `at` and returns where it ends: at the first byte that is
// libvterm's (a sequence, a line feed, a tab, another character), or that would be drawn
// within two columns of the right edge.
std::size_t ScreenModel::Vt::drawPlainText(std::string_view bytes, std::size_t at) {
    if (!follower.movesPlainly()) return at;
    if (!own.active) {
        VTermPos cursor{};
        vterm_state_get_cursorpos(state, &cursor);
        own = {};
        own.active = true;
        own.row = cursor.row;
        own.column = own.startColumn = cursor.col;
        own.glyphs = follower.drawsPlainly() && store.columns() > 2 &&
                     !vterm_state_get_lineinfo(state, cursor.row)->doublewidth;
        own.cells = &store.at(cursor.row, 0);
        own.style = pen.style();
        own.styleVaries = pen.drawnSet() != 'B';
    }
    const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    const int lastColumn = store.columns() - 3;
    while (at < size) {
        if (own.glyphs && !own.styleVaries && own.column > 0) at = drawGlyphRun(data, at, size, lastColumn);
        if (at >= size) break;
        const uint8_t byte = data[at];
        uint32_t code = byte;
        uint8_t length = 1;
        switch (plainKinds[byte]) {
            case PlainKind::ascii:
                break;
            case PlainKind::twoBytes:
                if (at + 1 >= size || (data[at + 1] & 0xC0) != 0x80) return at;
                code = (uint32_t(byte & 0x1F) << 6) | (data[at + 1] & 0x3F);
                if (!narrowBelow800[code]) return at;
                length = 2;
                break;
            case PlainKind::replacement:
                if (at + 2 >= size || data[at + 1] != 0xBF || data[at + 2] != 0xBD) return at;
                code = 0xFFFD;
                length = 3;
                break;
            case PlainKind::carriageReturn:
                moveOwnCursor(0);
                ++at;
                continue;
            case PlainKind::backspace:
                if (own.column > 0) moveOwnCursor(own.column - 1);
                ++at;
                continue;
            case PlainKind::ignored:
                ++at;
                continue;
            case PlainKind::escape: {
                // libvterm hands the marker on and does nothing else with it.
                const PenMarker marker = penMarkerAt(bytes.substr(at));
                if (marker.length == 0) return at;
                noteGlyphs();
                applyEvents(marker.events);
                own.style = pen.style();
                own.styleVaries = pen.drawnSet() != 'B';
                at += marker.length;
                continue;
            }
            case PlainKind::other:
                return at;
        }
        if (!own.glyphs || own.column > lastColumn) return at;
        drawPlainly(code);
        at += length;
    }
    return at;
}

// Printable ASCII and U+FFFD, most of any output, drawn without a branch between them
// (random bytes mix them at random), over cells of one column; returns where they end.
std::size_t ScreenModel::Vt::drawGlyphRun(const uint8_t* data, std::size_t at, std::size_t size, int lastColumn) {
    int column = own.column;
    StoredCell* const cells = own.cells;
    const Style style = own.style;
    while (at + 2 < size && column <= lastColumn) {
        const uint32_t byte = data[at];
        const uint32_t replacement = (byte == 0xEF) & (data[at + 1] == 0xBF) & (data[at + 2] == 0xBD);
        const uint32_t printable = (byte - 0x20u) < 0x5Fu;
        StoredCell& cell = cells[column];
        if (!(printable | replacement) | (cell.width != 1)) break;
        cell.characters[0] = replacement ? 0xFFFDu : byte;
        cell.characters[1] = cell.characters[2] = 0;
        cell.style = style;
        ++column;
        at += 1 + 2 * replacement;
    }
    if (column != own.column) {
        own.glyphColumn = column - 1;
        own.reach = column;
        own.column = column;
    }
    return at;
}

// libvterm's cursor goes where the text left it: the last character drawn is drawn again
// through libvterm (which then combines what comes next with it, as it would have), then
// the cursor moved on; the cell keeps the pen it was drawn with.
void ScreenModel::Vt::handBack() {
    if (!own.active) return;
    own.active = false;
    noteGlyphs();
    char sync[32];
    std::size_t length = 0;
    int column = own.startColumn;
    const auto moveTo = [&](int to) {
        // CHA: CSI column G
        char digits[8];
        int count = 0;
        for (int number = to + 1; number > 0; number /= 10) digits[count++] = static_cast<char>('0' + number % 10);
        sync[length++] = '\x1b';
        sync[length++] = '[';
        while (count > 0) sync[length++] = digits[--count];
        sync[length++] = 'G';
        column = to;
    };
    if (own.glyphColumn >= 0) {
        if (own.glyphColumn != column) moveTo(own.glyphColumn);
        const std::string glyph = utf8Of(own.cells[own.glyphColumn].characters[0]);
        std::copy_n(glyph.data(), glyph.size(), sync + length);
        length += glyph.size();
        column = own.glyphColumn + 1;
    }
    if (own.column != column) moveTo(own.column);
    // The cell as drawn: the pen may have changed since (a marker read here).
    const StoredCell drawn = own.glyphColumn >= 0 ? own.cells[own.glyphColumn] : StoredCell{};
    write(std::string_view(sync, length));
    if (own.glyphColumn >= 0) own.cells[own.glyphColumn] = drawn;
}

// What the terminal was last given while cells are drawn: its pen, whether the line
// drawing set is in force, its link; and whether the child's sets and link are to be put back.
struct ScreenModel::Painter {
    std::string sgr;  // empty: not known
    char set = 'B';  // in G0, shifted in
    uint16_t link = 0;
    bool setsChanged = false;

    void use(std::string& out, const std::string& wanted) {
        if (wanted != sgr) out += sgr = wanted;
    }
    void useSet(std::string& out, char wanted, const Pen& child) {
        if (wanted == set) return;
        out += designateG0;
        out += wanted;
        if (!setsChanged && child.shift() != 0) out += shiftIn;
        setsChanged = true;
        set = wanted;
    }
    void useLink(std::string& out, uint16_t wanted, const Links& links) {
        if (wanted == link) return;
        out += linkSequence(links.target(wanted));
        link = wanted;
    }
};

ScreenModel::ScreenModel(int rows, int columns, std::function<void(std::string_view)> answerChild)
    : vt_(std::make_unique<Vt>(rows, columns)), rows_(rows), columns_(columns) {
    vt_->answerChild = std::move(answerChild);
    vt_->vt = vterm_new(rows, columns);
    vterm_set_utf8(vt_->vt, 1);
    vterm_output_set_callback(vt_->vt, &Vt::output, vt_.get());
    vt_->state = vterm_obtain_state(vt_->vt);
    static const VTermStateCallbacks callbacks{&Vt::putGlyph, &Vt::moveCursor,  &Vt::scrollRect,
                                               &Vt::moveRect, &Vt::erase,       nullptr,
                                               nullptr,       &Vt::setTermProp, nullptr,
                                               &Vt::resize,   nullptr};
    vterm_state_set_callbacks(vt_->state, &callbacks, vt_.get());
    static const VTermParserCallbacks fallbacks{nullptr, nullptr, nullptr, &Vt::unknownCsi, nullptr, nullptr, nullptr};
    vterm_state_set_unrecognised_fallbacks(vt_->state, &fallbacks, vt_.get());
    vterm_state_reset(vt_->state, 1);
    vt_->write(asciiSets);
    overlay_.assign(std::size_t(rows) * columns, std::nullopt);
    shown_ = overlay_;
    overlayReach_.assign(std::size_t(rows), 0);
}

ScreenModel::~ScreenModel() { vterm_free(vt_->vt); }

void ScreenModel::childOutput(std::string_view bytes, const std::function<void()>& meanwhile) {
    guarded_.clear();
    guard_.filter(bytes, std::size_t(rows_) * columns_, guarded_);
    vt_->events = &guard_.events();
    vt_->eventsApplied = 0;
    // The plain text the model draws itself; the rest libvterm takes, in parts.
    const auto feed = [this, &meanwhile](std::string_view piece) {
        Vt& vt = *vt_;
        std::size_t at = 0, sinceMeanwhile = 0;
        while (at < piece.size()) {
            const std::size_t from = at;
            if (ownPlainText_) at = vt.drawPlainText(piece, at);
            if (at < piece.size()) {
                const std::size_t end = vt.follower.libvtermRun(piece, at, libvtermPart);
                vt.handBack();
                vt.write(piece.substr(at, end - at));
                if (vt.follower.takeReset()) vt.write(asciiSets);
                at = end;
            }
            sinceMeanwhile += at - from;
            if (meanwhile && sinceMeanwhile >= libvtermPart && at < piece.size()) {
                vt.handBack();
                meanwhile();
                sinceMeanwhile = 0;
            }
        }
        vt.handBack();
    };
    trim_.pass(guarded_, rows_, feed, [this] { return childCursor().row; });
    // Events of a sequence not yet ended: nothing is drawn before it ends.
    vt_->applyEvents(guard_.events().size());
    vt_->events = nullptr;
    guard_.clearEvents();
    modes_.follow(guarded_);
    cursorShown_ = vt_->cursorVisible;  // the terminal followed the child's own request
    terminalCursor_.reset();  // the terminal drew the same bytes: its cursor is the child's
}

void ScreenModel::resize(int rows, int columns) {
    if (rows == rows_ && columns == columns_) return;
    const bool systemShown = !childLeads();
    vt_->wrapPending = pendingWrap();
    vterm_set_size(vt_->vt, rows, columns);
    if (vt_->wrapAfterResize && modes_.autowrap()) waitAtRightEdge();
    trim_.resized();
    // With the menu closed the terminal has changed its own rows as the model did (its
    // history too), rewrapped at a new width, and is sent nothing. With the menu up it
    // changed them around the menu's cursor, not the child's, and rewrapped the menu's
    // rows with the child's: then every cell is sent again, the system's that still fit
    // over the child's; and once more at the next size after a new width under the
    // menu, when the terminal may bring back what its rewrap of the menu's rows pushed up.
    // The system's cells outside the new window are kept aside, and those it wrote
    // outside the old one come in again.
    repaintAll_ = systemShown || std::exchange(systemReflowed_, false);
    if (systemShown && columns != columns_) systemReflowed_ = true;
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column)
            if (const auto& own = overlay_[index(row, column)]) hidden_[{row, column}] = *own;
    rows_ = rows;
    columns_ = columns;
    overlay_.assign(std::size_t(rows) * columns, std::nullopt);
    overlayCells_ = 0;
    for (auto at = hidden_.begin(); at != hidden_.end();) {
        const auto [row, column] = at->first;
        if (row >= rows || column >= columns) {
            ++at;
            continue;
        }
        overlay_[index(row, column)] = at->second;
        ++overlayCells_;
        at = hidden_.erase(at);
    }
    shown_.assign(overlay_.size(), std::nullopt);
    overlayReach_.resize(std::size_t(rows), 0);
    if (repaintAll_ || systemShown) terminalCursor_ = Position{-1, -1};
    else terminalCursor_.reset();  // where the terminal's own change put it: the child's
}

// The terminal's cursor waits at the right edge after a rewrap: libvterm's is put there
// too by drawing the last cell of the row again, which is then given back as it was.
void ScreenModel::waitAtRightEdge() {
    CellStore& store = vt_->store;
    const Position cursor = childCursor();
    const int last = store.columns() - 1;  // the model's own size is set after this
    if (last == 0) return;
    const StoredCell kept[2] = {store.at(cursor.row, std::max(last - 1, 0)), store.at(cursor.row, last)};
    const int reach = store.reach(cursor.row);
    const bool wrapped = store.wrapped(cursor.row);
    // Away first: libvterm may still wait to wrap there, and a move clears that.
    const std::string draw = cursorTo(Position{cursor.row, 0}, modes_.origin()) +
                             cursorTo(Position{cursor.row, last}, modes_.origin()) + "x";
    vterm_input_write(vt_->vt, draw.data(), draw.size());
    store.at(cursor.row, std::max(last - 1, 0)) = kept[0];
    store.at(cursor.row, last) = kept[1];
    store.forgetReach(cursor.row);
    store.widen(cursor.row, reach);
    store.markWrapped(cursor.row, wrapped);
    vt_->lastGlyph = {cursor.row, kept[1].continuation() ? last - 1 : last, kept[1].continuation() ? 2 : 1};
}

Cell ScreenModel::readCell(int row, int column) const {
    if (row < 0 || column < 0) return Cell{' ', 0x07};
    if (row >= rows_ || column >= columns_) {
        const auto kept = hidden_.find({row, column});
        return kept != hidden_.end() ? kept->second : Cell{' ', 0x07};
    }
    if (const auto& own = overlay_[index(row, column)]) return *own;
    const StoredCell& cell = vt_->store.at(row, column);
    uint8_t character = ' ';
    if (!cell.erased() && !cell.continuation()) {
        uint32_t code = cell.characters[0];
        code = drawnCharacter(cell.style, code);
        character = cp437OfUnicode(code).value_or(cp437StandIn);
    }
    uint8_t foreground = pcColour(cell.style.foreground, true);
    uint8_t background = pcColour(cell.style.background, false);
    if (cell.style.has(Style::bold) && foreground < 8) foreground = static_cast<uint8_t>(foreground + 8);
    if (cell.style.has(Style::reverse)) std::swap(foreground, background);
    const uint8_t attribute = static_cast<uint8_t>((cell.style.has(Style::blink) ? 0x80 : 0) |
                                                   ((background & 0x07) << 4) | foreground);
    return Cell{character, attribute};
}

void ScreenModel::writeCell(int row, int column, Cell cell) {
    if (row < 0 || column < 0 || row >= mostHiddenLines || column >= mostHiddenLines) return;
    if (!cellTexts_.empty()) cellTexts_.erase({row, column});
    if (row >= rows_ || column >= columns_) {
        hidden_[{row, column}] = cell;
        return;
    }
    std::optional<Cell>& own = overlay_[index(row, column)];
    if (!own) ++overlayCells_;
    own = cell;
    overlayChanged_ = true;
}

const std::string* ScreenModel::keptCellText(int row, int column) const {
    const auto kept = cellTexts_.find({row, column});
    return kept != cellTexts_.end() ? &kept->second : nullptr;
}

ScreenModel::SystemCells ScreenModel::takeSystemCells() {
    SystemCells kept{overlay_, overlayCells_, systemCursor_, hidden_, cellTexts_};
    clearOverlay();
    systemCursor_.reset();
    return kept;
}

void ScreenModel::putSystemCells(SystemCells kept) {
    if (kept.cells.size() != overlay_.size()) return;
    overlay_ = std::move(kept.cells);
    overlayCells_ = kept.count;
    systemCursor_ = kept.cursor;
    hidden_ = std::move(kept.hidden);
    cellTexts_ = std::move(kept.texts);
    overlayChanged_ = true;
}

void ScreenModel::forgetTerminal() {
    shown_.assign(overlay_.size(), std::nullopt);
    repaintAll_ = true;
    terminalCursor_ = Position{-1, -1};
    cursorShown_ = true;  // as the host left it for the shell
    drawingModes_ = false;
}

void ScreenModel::clearOverlay() {
    hidden_.clear();
    cellTexts_.clear();
    if (overlayCells_ == 0) return;
    std::fill(overlay_.begin(), overlay_.end(), std::nullopt);
    overlayCells_ = 0;
    overlayChanged_ = true;
}

ScreenModel::Position ScreenModel::childCursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vt_->state, &position);
    return Position{position.row, position.col};
}

void ScreenModel::paintCell(std::string& out, int row, int column, Painter& painter) const {
    const auto& own = overlay_[index(row, column)];
    if (own) {
        painter.use(out, overlayPen(own->attribute));
        painter.useSet(out, 'B', vt_->pen);
        painter.useLink(out, 0, vt_->links);
        out += utf8Of(unicodeOfCp437(own->character));
        return;
    }
    const StoredCell& cell = vt_->store.at(row, column);
    Style style = cell.style;
    style.flags &= static_cast<uint16_t>(~(Style::lineDrawing | Style::ukSet));
    painter.use(out, Pen::sgrOf(style));
    painter.useSet(out, setOf(cell.style), vt_->pen);
    painter.useLink(out, cell.style.link, vt_->links);
    if (cell.erased() || cell.continuation()) {
        out += ' ';
        return;
    }
    appendCharacters(out, cell);
}

bool ScreenModel::rowOutgrown(int row) const {
    if (overlayReach_[std::size_t(row)] <= vt_->store.reach(row)) return false;
    for (int column = 0; column < columns_; ++column)
        if (shown_[index(row, column)] && !overlay_[index(row, column)]) return true;  // the child's comes back
    return false;
}

// The child wrapped the row onto the next, and both cells on either side of the right
// edge are drawn with characters: drawn one after the other, the terminal wraps between.
bool ScreenModel::wrapsOnto(int row) const {
    if (!modes_.autowrap() || row + 1 >= rows_ || !vt_->store.wrapped(row)) return false;
    const auto written = [this](int at, int column) {
        return overlay_[index(at, column)] || !vt_->store.at(at, column).erased();
    };
    return written(row, columns_ - 1) && written(row + 1, 0);
}

bool ScreenModel::childErased(int row, int column) const {
    return !overlay_[index(row, column)] && vt_->store.at(row, column).erased();
}

// The child's erased cells from `from` on that share a background, erased again as the
// child erased them: to the end of the row, or so many characters.
int ScreenModel::eraseRun(std::string& out, int row, int from, Painter& painter) {
    const Colour background = vt_->store.at(row, from).style.background;
    int end = from;
    while (end < columns_ && childErased(row, end) && vt_->store.at(row, end).style.background == background) ++end;
    Style eraser;
    eraser.background = background;
    painter.use(out, Pen::sgrOf(eraser));
    out += end == columns_ ? "\x1b[K" : "\x1b[" + number(end - from) + "X";
    for (int column = from; column < end; ++column) shown_[index(row, column)].reset();
    return end;
}

std::string ScreenModel::terminalUpdate() {
    std::string cells;
    Painter painter;
    painter.set = vt_->pen.drawnSet();
    painter.link = vt_->pen.style().link;
    int cursorRow = -1, cursorColumn = -1;  // where the terminal's cursor is, when known
    bool regionOpened = false;  // the child's scroll region set aside for the line resets
    // The terminal shows the overlay as it was at the last update: only a change is looked for.
    const int rowsToPaint = repaintAll_ || overlayChanged_ ? rows_ : 0;
    // A row the system's cells reached past the child's is made blank again (a line
    // deleted and one inserted), so that the terminal keeps no more of it than the child
    // left; then the child's cells are drawn on it. After a new size with the menu up,
    // every row is. A row the child wrapped onto the next is drawn on into the next (the
    // rows it wraps onto made blank before it), so that the terminal wraps it again, as a
    // rewrap sees it.
    std::vector<bool> freshRows(std::size_t(rowsToPaint), false), blanked(std::size_t(rowsToPaint), false);
    for (int row = 0; row < rowsToPaint; ++row) freshRows[std::size_t(row)] = repaintAll_ || rowOutgrown(row);
    const auto makeBlank = [&](int row) {
        if (blanked[std::size_t(row)]) return;
        blanked[std::size_t(row)] = true;
        if (!regionOpened && modes_.scrollRegion()) cells += "\x1b[r";
        regionOpened = regionOpened || modes_.scrollRegion();
        cells += cursorTo(Position{row, 0}, false) + "\x1b[M\x1b[L";
        cursorRow = row;
        cursorColumn = 0;
        for (int column = 0; column < columns_; ++column) shown_[index(row, column)].reset();
        overlayReach_[std::size_t(row)] = 0;
    };
    bool wrapGoesOn = false;  // the terminal waits to wrap onto this row's first cell
    for (int row = 0; row < rowsToPaint; ++row) {
        const bool fresh = freshRows[std::size_t(row)];
        if (fresh) makeBlank(row);
        const bool wraps = fresh && wrapsOnto(row);
        // Nothing may come between a row's last cell and the next one's first.
        for (int next = row; freshRows[std::size_t(next)] && wrapsOnto(next) && freshRows[std::size_t(next) + 1]; ++next)
            makeBlank(next + 1);
        if (wrapGoesOn) {
            cursorRow = row;
            cursorColumn = 0;
        }
        int reached = 0;  // of the cells written on a blank row (an erase reaches nowhere)
        for (int column = 0; column < columns_; ++column) {
            const std::size_t at = index(row, column);
            const bool blankOnFresh = fresh && childErased(row, column) &&
                                      vt_->store.at(row, column).style.background.kind == Colour::standard;
            const bool wrapsHere = wrapGoesOn && column == 0;
            if (!wrapsHere && (blankOnFresh || (!fresh && !repaintAll_ && sameCell(overlay_[at], shown_[at]))))
                continue;
            // A wide character of the child is painted whole from its left half (a right
            // half whose left one was erased is a blank).
            int from = column;
            if (!overlay_[at] && column > 0 && vt_->store.at(row, column).continuation() && !overlay_[at - 1] &&
                vt_->store.at(row, column - 1).width == 2 && !vt_->store.at(row, column - 1).erased())
                from = column - 1;
            if (cursorRow != row || cursorColumn != from) cells += cursorTo(Position{row, from}, false);
            cursorRow = row;
            cursorColumn = from;
            if (childErased(row, from)) {
                // Erased, not written with blanks: the terminal keeps them as the child left them.
                column = eraseRun(cells, row, from, painter) - 1;
                continue;
            }
            paintCell(cells, row, from, painter);
            int width = 1;
            if (!overlay_[index(row, from)] && vt_->store.at(row, from).width == 2 && from + 1 < columns_ &&
                !overlay_[index(row, from + 1)])
                width = 2;
            for (int i = 0; i < width; ++i) shown_[index(row, from + i)] = overlay_[index(row, from + i)];
            shown_[at] = overlay_[at];
            if (overlay_[at]) overlayReach_[std::size_t(row)] = std::max(overlayReach_[std::size_t(row)], from + width);
            reached = std::max(reached, from + width);
            cursorColumn = from + width;
            if (cursorColumn >= columns_) cursorRow = -1;  // a pending wrap: position again
            column = std::max(column, from + width - 1);
        }
        const int reach = vt_->store.reach(row);
        if (fresh && reach > reached) {
            // The child's erased cells the terminal kept, up to where the row reached.
            const Position last{row, reach - 1};
            painter.use(cells, "\x1b[0m");
            cells += cursorTo(last, false) + " " + cursorTo(last, false) + "\x1b[X";
            cursorRow = row;
            cursorColumn = reach - 1;
        }
        wrapGoesOn = wraps;
        if (fresh && !wraps) vt_->store.markWrapped(row, false);  // as the terminal's row, drawn again, is not
    }
    if (regionOpened) {
        cells += modes_.regionBack();
        cursorRow = -1;
    }
    repaintAll_ = overlayChanged_ = false;

    // The host's cells and cursor go out with the child's insert and origin modes off;
    // they come back once the child's screen leads again.
    std::string out;
    const bool childLeads = this->childLeads();
    bool cursorLost = !cells.empty();
    if ((!cells.empty() || !childLeads) && !drawingModes_) {
        const std::string off = modes_.drawingModes();
        out += off;
        drawingModes_ = true;
        if (modes_.origin()) cursorLost = true;  // turning it off homes the cursor
    }
    out += cells;
    if (childLeads && drawingModes_) {
        const std::string origin = modes_.originBack();
        out += origin;
        if (!origin.empty()) cursorLost = true;
    }

    const Position child = childCursor();
    const Position wanted = systemCursor_.value_or(child);
    const Position known = cursorRow >= 0 ? Position{cursorRow, cursorColumn}
                           : cursorLost   ? Position{-1, -1}
                                          : terminalCursor_.value_or(child);
    // A cursor moved below the last row is hidden, as on a PC; a terminal would keep it
    // on its last row.
    const bool onScreen = wanted.row < rows_ && wanted.column < columns_;
    bool painted = !cells.empty();
    if (onScreen && (known.row != wanted.row || known.column != wanted.column)) {
        if (childLeads && pendingWrap()) {
            // The last cell written again puts the terminal where the child's next
            // character wraps to the next row.
            out += cursorTo(wanted, modes_.origin());
            const bool insertOn = modes_.insert() && !drawingModes_;
            if (insertOn) out += "\x1b[4l";
            paintCell(out, wanted.row, wanted.column, painter);
            if (insertOn) out += "\x1b[4h";
            painted = true;
        } else {
            out += cursorTo(wanted, childLeads && modes_.origin());
        }
    }
    if (painted) {
        // The child's own pen, sets and link, for what it draws next.
        out += vt_->pen.sgr();
        if (painter.setsChanged) out += vt_->pen.characterSets();
        painter.useLink(out, vt_->pen.style().link, vt_->links);
    }
    if (childLeads && drawingModes_) {
        out += modes_.insertBack();
        drawingModes_ = false;
    }
    terminalCursor_ = onScreen ? systemCursor_ : std::optional<Position>{known};
    // The menu needs its cursor even over a program that hides its own.
    const bool visible = onScreen && (!overlayEmpty() || vt_->cursorVisible);
    if (visible != cursorShown_) out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorShown_ = visible;
    return out;
}

std::string ScreenModel::ownText(int row, int column) const {
    if (const std::string* kept = keptCellText(row, column)) return *kept;
    const uint8_t character = readCell(row, column).character;
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_ || overlay_[index(row, column)])
        return utf8OfCp437(std::string(1, static_cast<char>(character)));
    const StoredCell& cell = vt_->store.at(row, column);
    if (cell.continuation()) return {};
    if (cell.erased()) return " ";
    if (setOf(cell.style) != 'B') return utf8Of(drawnCharacter(cell.style, cell.characters[0]));
    std::string out;
    appendCharacters(out, cell);
    return out;
}

std::string ScreenModel::cursorTo(Position position, bool inOrigin) const {
    const int row = position.row - (inOrigin ? modes_.scrollTop() : 0);
    return "\x1b[" + number(row + 1) + ";" + number(position.column + 1) + "H";
}

bool ScreenModel::pendingWrap() const {
    if (!modes_.autowrap() || !modes_.lastWasText()) return false;
    const Position cursor = childCursor();
    const auto& last = vt_->lastGlyph;
    // The character just written reaches the last column, and the cursor stayed on it.
    return last.column + last.width == columns_ && last.row == cursor.row && last.column <= cursor.column;
}

std::string ScreenModel::leavingBytes() const {
    const Position child = childCursor();
    // A program ended in the line drawing set would leave the shell drawn in it.
    const Pen& pen = vt_->pen;
    const bool setsAsFound = pen.shift() == 0 && pen.set(0) == 'B';
    return modes_.leaving(cursorTo(child, false)) + (setsAsFound ? "" : "\x1b(B\x0f");
}

std::string ScreenModel::rowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column)
        text += utf8Of(unicodeOfCp437(readCell(row, column).character));
    return text;
}

}  // namespace host
