#include "host/terminal/screen/screen_model.h"

#include <vterm.h>

#include <algorithm>
#include <array>

#include "host/terminal/text/codepage.h"

namespace host {

namespace {

constexpr uint8_t childDefaultForeground = 0x07;  // light grey
constexpr uint8_t childDefaultBackground = 0x00;  // black
constexpr uint32_t continuationCell = 0xFFFFFFFFu;  // right half of a wide character
// libvterm is given a flood in parts of about this size, each cut before a character.
constexpr std::size_t libvtermPart = 1024;
constexpr int mostHiddenLines = 256;  // rows and columns a BIOS call can name

bool continuationByte(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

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

bool sameCell(const std::optional<Cell>& a, const std::optional<Cell>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->character == b->character && a->attribute == b->attribute);
}

std::string number(int value) { return std::to_string(value); }

// SGR parameters for a libvterm colour.
std::string colourParameters(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "";
    if (VTERM_COLOR_IS_RGB(&colour))
        return std::string(foreground ? ";38;2;" : ";48;2;") + number(colour.rgb.red) + ";" +
               number(colour.rgb.green) + ";" + number(colour.rgb.blue);
    const int index = colour.indexed.idx;
    if (index < 8) return ";" + number((foreground ? 30 : 40) + index);
    if (index < 16) return ";" + number((foreground ? 90 : 100) + index - 8);
    return std::string(foreground ? ";38;5;" : ";48;5;") + number(index);
}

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
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    std::function<void(std::string_view)> answerChild;

    bool cursorVisible = true;  // as the child set it
    VTermRect lastDamage{-1, -1, -1, -1};  // the cells the child's output changed last

    static int damage(VTermRect rect, void* user) {
        static_cast<Vt*>(user)->lastDamage = rect;
        return 1;
    }

    static int setTermProp(VTermProp property, VTermValue* value, void* user) {
        if (property == VTERM_PROP_CURSORVISIBLE) static_cast<Vt*>(user)->cursorVisible = value->boolean != 0;
        return 1;
    }

    static void output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<Vt*>(user);
        if (self->answerChild) self->answerChild(std::string_view(bytes, length));
    }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        return cell;
    }

    uint8_t pcColour(VTermColor colour, bool foreground) const {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
            return foreground ? childDefaultForeground : childDefaultBackground;
        if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
            const uint8_t index = colour.indexed.idx;
            return index < 8 ? pcAnsiSwap[index] : static_cast<uint8_t>(8 + pcAnsiSwap[index - 8]);
        }
        vterm_screen_convert_color_to_rgb(screen, &colour);
        return nearestPcColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
    }

    // The child's pen (what its next output is drawn with) as one SGR sequence.
    std::string childPen() const {
        std::string pen = "\x1b[0";
        VTermValue value{};
        static constexpr std::array<std::pair<VTermAttr, const char*>, 5> flags{{
            {VTERM_ATTR_BOLD, ";1"}, {VTERM_ATTR_ITALIC, ";3"}, {VTERM_ATTR_BLINK, ";5"},
            {VTERM_ATTR_REVERSE, ";7"}, {VTERM_ATTR_STRIKE, ";9"},
        }};
        for (const auto& [attr, parameter] : flags)
            if (vterm_state_get_penattr(state, attr, &value) && value.boolean) pen += parameter;
        if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value) && value.number) pen += ";4";
        if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value))
            pen += colourParameters(value.color, true);
        if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value))
            pen += colourParameters(value.color, false);
        return pen + "m";
    }
};

ScreenModel::ScreenModel(int rows, int columns, std::function<void(std::string_view)> answerChild)
    : vt_(std::make_unique<Vt>()), rows_(rows), columns_(columns) {
    vt_->answerChild = std::move(answerChild);
    vt_->vt = vterm_new(rows, columns);
    vterm_set_utf8(vt_->vt, 1);
    vterm_output_set_callback(vt_->vt, &Vt::output, vt_.get());
    vt_->screen = vterm_obtain_screen(vt_->vt);
    vt_->state = vterm_obtain_state(vt_->vt);
    static const VTermScreenCallbacks callbacks{&Vt::damage, nullptr, nullptr, &Vt::setTermProp,
                                                nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(vt_->screen, &callbacks, vt_.get());
    vterm_screen_enable_altscreen(vt_->screen, 1);
    vterm_screen_reset(vt_->screen, 1);
    overlay_.assign(std::size_t(rows) * columns, std::nullopt);
    shown_ = overlay_;
}

ScreenModel::~ScreenModel() { vterm_free(vt_->vt); }

void ScreenModel::childOutput(std::string_view bytes, const std::function<void()>& meanwhile) {
    guarded_.clear();
    guard_.filter(bytes, std::size_t(rows_) * columns_, guarded_);
    const auto feed = [this, &meanwhile](std::string_view piece) {
        while (!piece.empty()) {
            std::size_t part = std::min(piece.size(), libvtermPart);
            while (part < piece.size() && continuationByte(piece[part])) ++part;
            vterm_input_write(vt_->vt, piece.data(), part);
            piece.remove_prefix(part);
            if (meanwhile) meanwhile();
        }
    };
    trim_.pass(guarded_, rows_, feed, [this] { return childCursor().row; });
    modes_.follow(guarded_);
    cursorShown_ = vt_->cursorVisible;  // the terminal followed the child's own request
    terminalCursor_.reset();  // the terminal drew the same bytes: its cursor is the child's
}

void ScreenModel::resize(int rows, int columns) {
    if (rows == rows_ && columns == columns_) return;
    vterm_set_size(vt_->vt, rows, columns);
    trim_.resized();
    // The system's cells that still fit stay, and those it wrote outside come in again;
    // the rest are kept aside. The terminal has redrawn the window its own way, so every
    // cell is sent again at the next update.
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
    repaintAll_ = true;
    terminalCursor_ = Position{-1, -1};
}

Cell ScreenModel::readCell(int row, int column) const {
    if (row < 0 || column < 0) return Cell{' ', 0x07};
    if (row >= rows_ || column >= columns_) {
        const auto kept = hidden_.find({row, column});
        return kept != hidden_.end() ? kept->second : Cell{' ', 0x07};
    }
    if (const auto& own = overlay_[index(row, column)]) return *own;
    const VTermScreenCell cell = vt_->cell(row, column);
    uint8_t character = ' ';
    if (cell.chars[0] != 0 && cell.chars[0] != continuationCell)
        character = cp437OfUnicode(cell.chars[0]).value_or(cp437StandIn);
    uint8_t foreground = vt_->pcColour(cell.fg, true);
    uint8_t background = vt_->pcColour(cell.bg, false);
    if (cell.attrs.bold && foreground < 8) foreground = static_cast<uint8_t>(foreground + 8);
    if (cell.attrs.reverse) std::swap(foreground, background);
    const uint8_t attribute =
        static_cast<uint8_t>((cell.attrs.blink ? 0x80 : 0) | ((background & 0x07) << 4) | foreground);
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

void ScreenModel::clearOverlay() {
    hidden_.clear();
    cellTexts_.clear();
    if (overlayCells_ == 0) return;
    std::fill(overlay_.begin(), overlay_.end(), std::nullopt);
    overlayCells_ = 0;
    overlayChanged_ = true;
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

ScreenModel::Position ScreenModel::childCursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vt_->state, &position);
    return Position{position.row, position.col};
}

void ScreenModel::paintCell(std::string& out, int row, int column, std::string& pen) const {
    const auto& own = overlay_[index(row, column)];
    if (own) {
        const std::string wanted = overlayPen(own->attribute);
        if (wanted != pen) out += pen = wanted;
        out += utf8Of(unicodeOfCp437(own->character));
        return;
    }
    const VTermScreenCell cell = vt_->cell(row, column);
    std::string wanted = "\x1b[0";
    if (cell.attrs.bold) wanted += ";1";
    if (cell.attrs.italic) wanted += ";3";
    if (cell.attrs.underline) wanted += ";4";
    if (cell.attrs.blink) wanted += ";5";
    if (cell.attrs.reverse) wanted += ";7";
    if (cell.attrs.strike) wanted += ";9";
    wanted += colourParameters(cell.fg, true) + colourParameters(cell.bg, false) + "m";
    if (wanted != pen) out += pen = wanted;
    if (cell.chars[0] == 0 || cell.chars[0] == continuationCell) {
        out += ' ';
        return;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) out += utf8Of(cell.chars[i]);
}

bool ScreenModel::restEmpty(int row, int column) const {
    for (; column < columns_; ++column) {
        if (overlay_[index(row, column)]) return false;
        const VTermScreenCell cell = vt_->cell(row, column);
        if (cell.chars[0] != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || cell.attrs.reverse) return false;
    }
    return true;
}

std::string ScreenModel::terminalUpdate() {
    std::string cells;
    std::string pen;
    int cursorRow = -1, cursorColumn = -1;  // where the terminal's cursor is, when known
    // The terminal shows the overlay as it was at the last update: only a change is looked for.
    for (int row = 0; row < (repaintAll_ || overlayChanged_ ? rows_ : 0); ++row) {
        for (int column = 0; column < columns_; ++column) {
            const std::size_t at = index(row, column);
            if (!repaintAll_ && sameCell(overlay_[at], shown_[at])) continue;
            // A wide character of the child is painted whole from its left half.
            int from = column;
            if (!overlay_[at] && column > 0 && vt_->cell(row, column).chars[0] == continuationCell &&
                !overlay_[at - 1])
                from = column - 1;
            if (cursorRow != row || cursorColumn != from) cells += cursorTo(Position{row, from}, false);
            if (restEmpty(row, from)) {
                // Erased, not written with blanks: the terminal keeps them as the child left them.
                cells += pen = "\x1b[0m";
                cells += "\x1b[K";
                for (int rest = from; rest < columns_; ++rest) shown_[index(row, rest)].reset();
                cursorRow = row;
                cursorColumn = from;
                break;
            }
            paintCell(cells, row, from, pen);
            int width = 1;
            if (!overlay_[index(row, from)] && vt_->cell(row, from).width == 2 && from + 1 < columns_ &&
                !overlay_[index(row, from + 1)])
                width = 2;
            for (int i = 0; i < width; ++i) shown_[index(row, from + i)] = overlay_[index(row, from + i)];
            shown_[at] = overlay_[at];
            cursorRow = row;
            cursorColumn = from + width;
            if (cursorColumn >= columns_) cursorRow = -1;  // a pending wrap: position again
            column = std::max(column, from + width - 1);
        }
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
            paintCell(out, wanted.row, wanted.column, pen);
            if (insertOn) out += "\x1b[4h";
            painted = true;
        } else {
            out += cursorTo(wanted, childLeads && modes_.origin());
        }
    }
    if (painted) out += vt_->childPen();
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
    const VTermScreenCell cell = vt_->cell(row, column);
    if (cell.chars[0] == continuationCell) return {};
    if (cell.chars[0] == 0) return " ";
    std::string out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) out += utf8Of(cell.chars[i]);
    return out;
}

std::string ScreenModel::cursorTo(Position position, bool inOrigin) const {
    const int row = position.row - (inOrigin ? modes_.scrollTop() : 0);
    return "\x1b[" + number(row + 1) + ";" + number(position.column + 1) + "H";
}

bool ScreenModel::pendingWrap() const {
    if (!modes_.autowrap() || !modes_.lastWasText()) return false;
    const Position cursor = childCursor();
    const VTermRect& last = vt_->lastDamage;
    // The character just written reaches the last column, and the cursor stayed on it.
    return last.end_col == columns_ && last.start_col <= cursor.column && last.start_row <= cursor.row &&
           cursor.row < last.end_row;
}

std::string ScreenModel::leavingBytes() const {
    const Position child = childCursor();
    return modes_.leaving(cursorTo(child, false));
}

std::string ScreenModel::rowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column)
        text += utf8Of(unicodeOfCp437(readCell(row, column).character));
    return text;
}

}  // namespace host
