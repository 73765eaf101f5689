#include "host/terminal/screen/video_service.h"

#include <algorithm>

#include "host/terminal/text/codepage.h"

namespace host {

namespace {

constexpr uint8_t textMode = 3;
constexpr uint8_t normalAttribute = 0x07;
constexpr int mostColumns = 255;  // what AH can report
constexpr int menuRows = 5, menuColumns = 80;

}  // namespace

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
            return;
        case videoFunction::getCursor: {
            const ScreenModel::Position at = cursor();
            regs.dx = makeWord(static_cast<uint8_t>(at.row), static_cast<uint8_t>(at.column));
            regs.cx = cursorShape_;
            return;
        }
        case videoFunction::selectPage:
            return;  // one page
        case videoFunction::scrollUp:
            takeOver();
            scrollUp(regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl());
            if (watcher_ && regs.al() == 0) watcher_->windowCleared(regs.ch(), regs.dh());
            return;
        case videoFunction::readCell: {
            const ScreenModel::Position at = cursor();
            const Cell cell = screen_.readCell(at.row, at.column);
            regs.ax = makeWord(cell.attribute, cell.character);
            reads_.push_back(CellRead{cell.character, screen_.ownText(at.row, at.column)});
            if (reads_.size() > readsKept) reads_.pop_front();
            return;
        }
        case videoFunction::writeCell: {
            takeOver();
            const ScreenModel::Position at = cursor();
            const int width = systemColumns();
            int position = at.row * width + at.column;
            const int end = systemRows() * width;
            for (uint16_t i = 0; i < regs.cx && position < end; ++i, ++position)
                screen_.writeCell(position / width, position % width, Cell{regs.al(), regs.bl()});
            return;
        }
        case videoFunction::teletype:
            takeOver();
            teletype(regs.al());
            return;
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
