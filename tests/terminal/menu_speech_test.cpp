// The menu's speech from the cells the system draws through int 10h and the keys it
// reads: what one key's changes are spoken as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/devices/menu_speech.h"
#include "host/terminal/screen/screen_model.h"
#include "host/terminal/screen/video_service.h"

namespace host {
namespace {

// Checks what the menu's speech says, by making the video calls a menu would make and comparing
// the strings that come out. The fixture sends int 10h calls to a TerminalVideo over a
// ScreenModel, with the speech watching. A key's effects are drawn between keyTaken and
// keyReadBegins, and the speech hands its text to a callback that appends to said, so each test
// compares the whole list in order.
TEST(SpokenText, FrameCharactersControlBytesAndRunsOfBlanksAreLeftOut) {
    const struct {
        std::string cp437;
        std::string spoken;
    } cases[] = {
        {"Read\xCD    \xCD\xCDWrite\xCD", "Read Write"},
        {" \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD", ""},
        {"\xC9\xCD\xBB No such file \xC8\xBC", "No such file"},
        {"caf\x82\x01\x02\tend  ", "caf\xC3\xA9 end"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(spokenText(c.cp437), c.spoken) << c.cp437;
    EXPECT_EQ(spokenCharacter(' '), "blank");
    EXPECT_EQ(spokenCharacter(0xCD), "");
    EXPECT_EQ(spokenCharacter('x'), "x");
}

class MenuSpeechTest : public ::testing::Test {
  protected:
    static constexpr int top = 3;

    MenuSpeechTest()
        : screen(25, 80, nullptr),
          video(screen, [](std::string_view) {}),
          speech(screen, [this] { return open; }, [this](const std::string& text, SpeechPriority priority) {
                  said.push_back(text);
                  priorities.push_back(priority);
              }) {
        video.setWatcher(&speech);
    }

    void call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Registers regs{};
        regs.ax = ax;
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        video.service(regs);
    }
    // Function 02h takes the row in DH and the column in DL; rows count from the menu's top, so
    // cursor(1, 8) passes 0x0408.
    void cursor(int row, int column) { call(0x0200, 0, 0, static_cast<uint16_t>(((top + row) << 8) | column)); }
    void teletype(int row, int column, const std::string& text) {
        cursor(row, column);
        // Function 0Eh moves the cursor on by itself. The cast to uint8_t matters where char is
        // signed: 0xCD would widen to 0xFFCD and overwrite the function number in AH.
        for (const char c : text) call(static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)));
    }
    // Function 09h leaves the cursor where it is, so every cell needs its own cursor call.
    void writeCell(int row, int column, char c) {
        cursor(row, column);
        call(static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(c)), 0x07, 1);
    }
    void clear(int first, int last) {
        // Function 06h with AL zero blanks the whole window from CX to DX: clear(1, 3) passes
        // 0x0400 and 0x064F, rows 4 to 6 across columns 0 to 79.
        call(0x0600, 0x0700, static_cast<uint16_t>((top + first) << 8), static_cast<uint16_t>(((top + last) << 8) | 79));
    }

    // The menu drawn as it opens, the cursor on row 1; `status` over the bottom row.
    void openMenu(const std::string& status = "") {
        open = true;
        clear(0, 4);
        teletype(0, 0, "Read\xCD");
        teletype(4, 0, " " + std::string(38, '\xCD'));
        if (!status.empty()) teletype(4, 0, status);
        // Stops short of row 4, so a status drawn there survives.
        clear(1, 3);
        teletype(1, 0, "first line");
        teletype(4, 31, "INS");
        // Drawing INS left the cursor on the bottom row; it must be back on row 1 before the read,
        // as the cursor's row is what gets spoken.
        cursor(1, 0);
        speech.keyReadBegins();
    }
    // A key the menu read, its effects, and the next read.
    template <typename Effects>
    void key(uint16_t word, Effects effects) {
        speech.keyTaken(word);
        effects();
        speech.keyReadBegins();
    }

    bool open = false;
    ScreenModel screen;
    TerminalVideo video;
    MenuSpeech speech;
    std::vector<std::string> said;
    std::vector<SpeechPriority> priorities;
};

TEST_F(MenuSpeechTest, OpeningSaysMenuTheBusyWarningAndTheCursorsRow) {
    openMenu("DOS BUSY!!! ");
    EXPECT_EQ(said, (std::vector<std::string>{"menu\nDOS BUSY!!!\nfirst line"}));
}

TEST_F(MenuSpeechTest, AStatusTextIsSaidEachTimeItIsDrawnEvenWhenItStaysTheSame) {
    openMenu();
    const auto failedRead = [this] {
        teletype(4, 0, "No such file");
        clear(1, 3);
        teletype(1, 0, "first line");
        cursor(1, 0);
    };
    key(0x1300, failedRead);
    key(0x1300, failedRead);
    EXPECT_EQ(said, (std::vector<std::string>{"menu\nfirst line", "No such file\nfirst line",
                                              "No such file\nfirst line"}));
    // Status texts interrupt text (TALK mode's rows), as the opening does.
    EXPECT_EQ(priorities, std::vector<SpeechPriority>(3, SpeechPriority::message));
}

TEST_F(MenuSpeechTest, EditingKeysSayTheCharacterTheyTouch) {
    openMenu();
    key(0x5300, [this] {  // Delete at column 0: "f" goes
        teletype(1, 0, "irst line ");
        cursor(1, 0);
    });
    key(0x5300, [this] { cursor(1, 12); });  // Delete on blanks changes nothing
    key(0x4F00, [this] { cursor(1, 8); });   // End: the last character
    key(0x5200, [this] {                     // Ins: the mode indicator
        teletype(4, 31, "OVR");
        cursor(1, 8);
    });
    key(0x2000, [this] {  // a stamp typed over the row, the cursor staying
        for (int i = 0; i < 7; ++i) writeCell(1, 2 + i, "12:30pm"[i]);
        cursor(1, 2);
    });
    key(0x0F09, [this] { cursor(1, 8); });  // Tab onto a character
    EXPECT_EQ(said, (std::vector<std::string>{"menu\nfirst line", "f", "e", "OVR", "12:30pm", "m"}));
    // A key's echo cuts off whatever is being said.
    EXPECT_EQ(priorities, (std::vector<SpeechPriority>{SpeechPriority::message, SpeechPriority::key,
                                                        SpeechPriority::key, SpeechPriority::key,
                                                        SpeechPriority::key, SpeechPriority::key}));
}

TEST_F(MenuSpeechTest, ClosingSaysNothingAndTheNextOpeningStartsAgain) {
    openMenu();
    // The menu is already closed when the next read begins, so that read says nothing.
    key(0x011B, [this] { open = false; });
    openMenu();
    EXPECT_EQ(said, (std::vector<std::string>{"menu\nfirst line", "menu\nfirst line"}));
}

}  // namespace
}  // namespace host
