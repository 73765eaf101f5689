#include "host/terminal/screen/video_service.h"

#include <algorithm>
#include <cstdlib>

#include "core/resident_state.h"
#include "host/terminal/text/codepage.h"
#include "screen/drawing.h"

namespace host {

namespace {

constexpr uint8_t textMode = 3;
constexpr uint8_t normalAttribute = 0x07;
constexpr int mostColumns = 255;  // what AH can report
constexpr int menuRows = 5, menuColumns = 80;
constexpr uint8_t nul = 0x00, carriageReturn = 0x0D, lineFeed = 0x0A, blank = 0x20;

// Past the rest of a text line and its end (a CR with the byte after it, or an LF), as
// the menu passes to its next row; nullptr at the text's end.
const uint8_t* nextLine(const uint8_t* text) {
    while (*text != nul && *text != carriageReturn && *text != lineFeed) ++text;
    if (*text == nul) return nullptr;
    if (*text++ == carriageReturn) {
        if (*text == nul) return nullptr;
        ++text;
    }
    return *text == nul ? nullptr : text;
}

}  // namespace

int menuScreenTop() {
    return std::min<int>(residentState.menuTopRow, lastScreenRow() - (menuRows - 1));
}

TerminalVideo::TerminalVideo(ScreenModel& screen, std::function<void(std::string_view)> toTerminal)
    : screen_(screen), toTerminal_(std::move(toTerminal)) {}

void TerminalVideo::takeOver() {
    if (!installerPhase_ || tookOver_) return;
    if (noTerminal_) throw NoTerminal{};
    releaseHeldText();
    tookOver_ = true;
    screen_.clearOverlay();
    toTerminal_("\x1b[0m\x1b[H\x1b[2J");
    screen_.setSystemCursor(ScreenModel::Position{0, 0});
}

// The screen the system draws on is the menu's size at least: what a window made smaller
// under the menu cannot show is kept aside by the model, and no cell lands on another row.
int TerminalVideo::systemRows() const { return std::max(screen_.rows(), menuRows); }
int TerminalVideo::systemColumns() const { return std::max(screen_.columns(), menuColumns); }

ScreenModel::Position TerminalVideo::cursor() const {
    return screen_.systemCursor().value_or(screen_.childCursor());
}

void TerminalVideo::service(Registers& regs) {
    switch (regs.ah()) {
        case videoFunction::setMode:
            takeOver();
            screen_.clearOverlay();
            scrollUp(0, normalAttribute, 0, 0, systemRows() - 1, systemColumns() - 1);
            screen_.setSystemCursor(ScreenModel::Position{0, 0});
            return;
        case videoFunction::cursorShape:
            cursorShape_ = regs.cx;
            return;
        case videoFunction::setCursor:
            if (regs.bh() != 0) return;
            takeOver();
            screen_.setSystemCursor(ScreenModel::Position{regs.dh(), regs.dl()});
            if (drawing_) followTextDrawing(regs.dh(), regs.dl());
            return;
        case videoFunction::getCursor: {
            const ScreenModel::Position at = cursor();
            regs.dx = makeWord(static_cast<uint8_t>(at.row), static_cast<uint8_t>(at.column));
            regs.cx = cursorShape_;
            return;
        }
        case videoFunction::selectPage:
            return;  // one page
        case videoFunction::scrollUp: {
            takeOver();
            lastRead_.reset();
            scrollUp(regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl());
            if (watcher_ && regs.al() == 0) watcher_->windowCleared(regs.ch(), regs.dh());
            // The text rows cleared in the menu: they are drawn next from the view.
            drawing_ = nullptr;
            if (regs.al() != 0 || !isSet(residentHeader.popupActive)) return;
            if (const int top = menuScreenTop(); regs.ch() == top + 1 && regs.dh() == top + 3) {
                drawing_ = TextBuffer + residentState.viewPosition;
                drawingRow_ = top + 1;
                lineStarts_ = true;
            }
            return;
        }
        case videoFunction::readCell: {
            const ScreenModel::Position at = cursor();
            const Cell cell = screen_.readCell(at.row, at.column);
            regs.ax = makeWord(cell.attribute, cell.character);
            const bool kept = screen_.keptCellText(at.row, at.column) != nullptr;
            reads_.push_back(CellRead{cell.character, screen_.ownText(at.row, at.column), at.row, at.column, kept});
            if (reads_.size() > readsKept) reads_.pop_front();
            lastRead_.reset();
            if (kept) lastRead_ = reads_.back();
            return;
        }
        case videoFunction::writeCell:
            takeOver();
            writeCells(regs);
            return;
        case videoFunction::teletype: {
            takeOver();
            lastRead_.reset();
            const ScreenModel::Position at = cursor();
            teletype(regs.al());
            if (drawing_) textDrawn(regs.al(), at.row, at.column);
            return;
        }
        case videoFunction::getState: {
            // A window too short for the menu is reported as too narrow for it, which
            // the pop-up checks: it declines both alike.
            int columns = std::min(screen_.columns(), mostColumns);
            if (screen_.rows() < menuRows) columns = std::min(columns, menuColumns - 1);
            regs.ax = makeWord(static_cast<uint8_t>(columns), textMode);
            regs.setBh(0);
            return;
        }
        default:
            return;  // nothing else is asked by the system
    }
}

void TerminalVideo::writeCells(const Registers& regs) {
    const ScreenModel::Position at = cursor();
    // The editor moves a character by reading its cell and writing the one beside it: a
    // kept text goes along.
    std::optional<CellRead> moved;
    moved.swap(lastRead_);
    if (moved && (moved->row != at.row || std::abs(moved->column - at.column) != 1 || moved->character != regs.al() ||
                  regs.cx != 1))
        moved.reset();
    const int width = systemColumns();
    int position = at.row * width + at.column;
    const int end = systemRows() * width;
    for (uint16_t i = 0; i < regs.cx && position < end; ++i, ++position)
        screen_.writeCell(position / width, position % width, Cell{regs.al(), regs.bl()});
    if (moved) screen_.keepCellText(at.row, at.column, moved->own);
    if (drawing_ && regs.cx == 1) textDrawn(regs.al(), at.row, at.column);  // a tab's glyph
}

// The text rows are drawn line by line from the view, each row from its column 0: the
// drawing is followed byte by byte, and a stand-in the last read left in a byte keeps
// its character in the cell it is drawn in. Anything else ends the following.
void TerminalVideo::followTextDrawing(int row, int column) {
    if (lineStarts_) {  // the first row begins
        lineStarts_ = false;
        if (row != drawingRow_ || column != 0) drawing_ = nullptr;
        return;
    }
    if (row == drawingRow_) return;  // on along the row, past a tab's glyph, a BEL or a BS
    if (row == drawingRow_ + 1 && column == 0 && row <= menuScreenTop() + 3) {
        drawing_ = nextLine(drawing_);
        drawingRow_ = row;
        return;
    }
    drawing_ = nullptr;
}

void TerminalVideo::textDrawn(uint8_t character, int row, int column) {
    if (lineStarts_ || row != drawingRow_ || *drawing_ != character) {
        drawing_ = nullptr;
        return;
    }
    if (const auto standIn = standIns_.find(drawing_); standIn != standIns_.end())
        screen_.keepCellText(row, column, standIn->second);
    ++drawing_;
}

void TerminalVideo::standInsRead(const uint8_t* buffer, uint16_t count, const std::vector<vpc::StandIn>& standIns) {
    standIns_.erase(standIns_.lower_bound(buffer), standIns_.lower_bound(buffer + count));
    for (const vpc::StandIn& standIn : standIns) standIns_[buffer + standIn.offset] = standIn.text;
}

// The rows the file writer reads whole (columns 0 to 79 of a row, in order) and writes,
// each without its blanks at the end and with CR LF: a row written as it was read gives
// its kept texts back.
std::vector<std::string> TerminalVideo::textsOfWrite(std::string_view bytes) const {
    std::vector<std::string> texts(bytes.size());
    std::vector<std::size_t> rowsRead;  // where each whole row starts in reads_
    for (std::size_t at = 0; at + menuColumns <= reads_.size();) {
        bool whole = reads_[at].column == 0;
        for (int column = 1; whole && column < menuColumns; ++column)
            whole = reads_[at + column].row == reads_[at].row && reads_[at + column].column == column;
        if (!whole) {
            ++at;
            continue;
        }
        rowsRead.push_back(at);
        at += menuColumns;
    }
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // offset, length
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", from);
        if (end == std::string_view::npos) return texts;  // not rows as the writer writes them
        lines.push_back({from, end - from});
        from = end + 2;
    }
    const auto matches = [&](std::size_t line, std::size_t row) {
        const auto [offset, length] = lines[line];
        if (length > std::size_t(menuColumns)) return false;
        for (std::size_t column = 0; column < std::size_t(menuColumns); ++column) {
            const uint8_t shown = reads_[rowsRead[row] + column].character;
            if (shown != (column < length ? static_cast<uint8_t>(bytes[offset + column]) : blank)) return false;
        }
        return true;
    };
    for (std::size_t first = 0; first + lines.size() <= rowsRead.size(); ++first) {
        bool all = true;
        for (std::size_t line = 0; all && line < lines.size(); ++line) all = matches(line, first + line);
        if (!all) continue;
        for (std::size_t line = 0; line < lines.size(); ++line)
            for (std::size_t column = 0; column < lines[line].second; ++column) {
                const CellRead& cell = reads_[rowsRead[first + line] + column];
                if (cell.kept) texts[lines[line].first + column] = cell.own;
            }
        return texts;
    }
    return texts;
}

void TerminalVideo::keyRead() {
    reads_.clear();
    drawing_ = nullptr;
    lastRead_.reset();
}

std::string TerminalVideo::spokenText(std::string_view bytes) {
    std::size_t length = bytes.size();
    while (length > 0 && (bytes[length - 1] == '\r' || bytes[length - 1] == '\n')) --length;
    const std::string_view line = bytes.substr(0, length);
    bool fromCells = length > 0 && length <= reads_.size();
    const std::size_t first = reads_.size() - (fromCells ? length : 0);
    for (std::size_t i = 0; fromCells && i < length; ++i)
        fromCells = reads_[first + i].character == static_cast<uint8_t>(line[i]);
    std::string text;
    if (fromCells) {
        for (std::size_t i = 0; i < length; ++i) text += reads_[first + i].own;
    } else {
        text = utf8OfCp437(line);
    }
    reads_.clear();
    return text + std::string(bytes.substr(length));
}

void TerminalVideo::consoleText(std::string_view bytes) {
    if (installerPhase_ && !tookOver_) {
        held_ += utf8OfCp437(bytes);
        return;
    }
    for (const char byte : bytes) teletype(static_cast<uint8_t>(byte));
}

void TerminalVideo::releaseHeldText() {
    if (held_.empty()) return;
    toTerminal_(held_);
    held_.clear();
}

std::string TerminalVideo::takeHeldText() {
    std::string text;
    text.swap(held_);
    return text;
}

void TerminalVideo::teletype(uint8_t character) {
    ScreenModel::Position at = cursor();
    switch (character) {
        case 0x07: toTerminal_("\a"); return;
        case 0x08: at.column = std::max(0, at.column - 1); break;
        case 0x0D: at.column = 0; break;
        case 0x0A: ++at.row; break;
        default: {
            if (watcher_) watcher_->teletypeAt(at.row, at.column);
            const Cell old = screen_.readCell(at.row, at.column);
            screen_.writeCell(at.row, at.column, Cell{character, old.attribute});
            if (++at.column >= systemColumns()) {
                at.column = 0;
                ++at.row;
            }
        }
    }
    if (at.row >= systemRows()) {
        const uint8_t attribute = screen_.readCell(systemRows() - 1, 0).attribute;
        scrollUp(1, attribute, 0, 0, systemRows() - 1, systemColumns() - 1);
        at.row = systemRows() - 1;
    }
    screen_.setSystemCursor(at);
}

void TerminalVideo::scrollUp(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    bottom = std::min(bottom, systemRows() - 1);
    right = std::min(right, systemColumns() - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = height;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) {
            const int from = row + lines;
            screen_.writeCell(row, column, from <= bottom ? screen_.readCell(from, column) : Cell{' ', attribute});
        }
}

}  // namespace host
