// int 10h on the terminal: the functions the system uses, answered from the screen
// model; the installer's DOS text printed as a Linux program prints it until the first
// drawing call takes the screen over.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/screen/screen_model.h"
#include "host/terminal/screen/video_service.h"

namespace host {
namespace {

class TerminalVideoTest : public ::testing::Test {
  protected:
    TerminalVideoTest() : screen(30, 100, nullptr), video(screen, [this](std::string_view b) { terminal += b; }) {}

    Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Registers regs{};
        regs.ax = ax;
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        video.service(regs);
        return regs;
    }

    ScreenModel screen;
    std::string terminal;
    TerminalVideo video;
};

TEST_F(TerminalVideoTest, TheScreenIsTheTerminalsSizeInTextMode3) {
    const Registers state = call(0x0F00);
    EXPECT_EQ(state.al(), 3);
    EXPECT_EQ(state.ah(), 100);
    EXPECT_EQ(state.bh(), 0);
}

TEST_F(TerminalVideoTest, CellsAreWrittenAlongTheRowsAndReadBackAtTheCursor) {
    screen.childOutput("child");
    video.setInstallerPhase(false);
    call(0x0200, 0, 0, 0x0062);         // row 0, column 98
    call(0x09CD, 0x001F, 4);            // four "═" in bright white on blue
    EXPECT_EQ(screen.readCell(0, 99).character, 0xCD);
    EXPECT_EQ(screen.readCell(1, 1).attribute, 0x1F);
    EXPECT_EQ(screen.readCell(1, 2).character, ' ');
    call(0x0200, 0, 0, 0x0002);
    const Registers cell = call(0x0800);
    EXPECT_EQ(cell.ax, 0x0769);         // the child's "i"
    const Registers cursor = call(0x0300);
    EXPECT_EQ(cursor.dx, 0x0002);
}

// TALK mode reads a row's cells and writes them to the speech device: the child's own
// characters are spoken, not the stand-ins the system saw; bytes that are not the cells
// just read are spoken as code page 437.
TEST_F(TerminalVideoTest, TheSpeechDeviceGetsTheChildsOwnCharactersOfTheCellsRead) {
    video.setInstallerPhase(false);
    screen.childOutput("\xe4\xb8\xad\xe6\x96\x87 ok\r\n");  // 中文 ok: two wide characters
    std::string seen;
    for (uint8_t column = 0; column < 7; ++column) {
        call(0x0200, 0, 0, column);
        seen += static_cast<char>(call(0x0800).al());
    }
    EXPECT_EQ(seen, "? ?  ok");
    EXPECT_EQ(video.spokenText(seen + "\r\n"), "\xe4\xb8\xad\xe6\x96\x87 ok\r\n");
    EXPECT_EQ(video.spokenText("? \x82\r\n"), "? \xc3\xa9\r\n");  // nothing read since
}

TEST_F(TerminalVideoTest, AWindowIsClearedAndTheTeletypeScrollsAtTheLastRow) {
    video.setInstallerPhase(false);
    screen.childOutput("abc\r\ndef");
    call(0x0600, 0x7000, 0x0000, 0x0101);  // rows 0-1, columns 0-1 in black on grey
    EXPECT_EQ(screen.readCell(0, 0).attribute, 0x70);
    EXPECT_EQ(screen.readCell(1, 1).character, ' ');
    EXPECT_EQ(screen.readCell(0, 2).character, 'c');
    call(0x0200, 0, 0, 0x1D00);            // the last row
    call(0x0E41);
    call(0x0E0A);                          // LF there scrolls the screen up
    EXPECT_EQ(screen.readCell(28, 0).character, 'A');
    EXPECT_EQ(call(0x0300).dx, 0x1D01);
    call(0x0E07);
    EXPECT_EQ(terminal, "\a");             // the bell rings the terminal's
}

TEST_F(TerminalVideoTest, InstallerTextIsHeldUntilItsPlaceIsKnownThenPrintedUntilADrawingCallTakesTheScreenOver) {
    video.consoleText("Wrong\r\n");
    EXPECT_EQ(terminal, "");
    EXPECT_EQ(video.takeHeldText(), "Wrong\r\n");  // the caller's, for standard error
    video.consoleText("Type \xCD\r\n");
    video.releaseHeldText();                         // a key read: a prompt shows
    EXPECT_EQ(terminal, "Type \xe2\x95\x90\r\n");  // code page 437 as UTF-8
    EXPECT_FALSE(video.tookOver());
    terminal.clear();
    video.consoleText("Sample");
    call(0x0200, 0, 0, 0x0C00);
    EXPECT_TRUE(video.tookOver());
    EXPECT_EQ(terminal.find("Sample"), 0u);  // printed before the screen is cleared
    EXPECT_NE(terminal.find("\x1b[2J"), std::string::npos);  // cleared: rows mean rows
    terminal.clear();
    video.consoleText("Bye");
    EXPECT_EQ(terminal, "");  // drawn by the teletype into the model instead
    EXPECT_EQ(screen.rowText(12).substr(0, 3), "Bye");
}

TEST_F(TerminalVideoTest, WithoutATerminalTheInstallerMayNotDraw) {
    video.setNoTerminal();
    video.consoleText("This is attribute value");
    EXPECT_THROW(call(0x0200, 0, 0, 0x0C00), NoTerminal);
    EXPECT_EQ(terminal, "");  // nothing printed, nothing cleared
    EXPECT_FALSE(video.tookOver());
}

}  // namespace
}  // namespace host
