// PARLOTEX from the command line to the pop-up and back, as a user meets it: started with
// options and a configuration file, then a foreground program that reads keys while the
// user opens the menu, uses each of its keys once, leaves it for TALK mode, lets a TALK
// key speak a row of the program's screen and opens the menu once more; a second start
// finds it resident.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "install/start.h"
#include "tests/support/parlotex_machine.h"
#include "tests/support/temp_drive.h"

namespace {

using support::characterKey;
using support::characterKeys;
using support::concat;
using support::readable;
namespace keys = support::keys;
using Keys = std::vector<uint16_t>;

// Key words as the BIOS gives them: scan code in the high byte, no character in the low one. The
// configuration names the same keys by scan code in decimal: Alt-P is 19h, its 25, and Alt-Y is
// 15h, its 21.
constexpr uint16_t altN = 0x3100, altC = 0x2E00, altP = 0x1900, altW = 0x1100;
constexpr uint16_t altD = 0x2000, altT = 0x1400, altY = 0x1500;

const std::string frame = "\xCD";  // "═"
std::string frames(std::size_t count) {
    std::string run;
    for (std::size_t i = 0; i < count; ++i) run += frame;
    return run;
}

// Options, keys and speech entries a user would change. Slot 12, the time stamp, moves
// from Alt-T to Alt-Y; the printer's CR LF is off (its bits before the point do not
// count); the speech device is "vox" with two control strings.
const std::string configuration =
    "PX0000 PARLOTEX set up for the office\r\n"
    "----.----  reopen the speech device\r\n"
    "----.----\r\n"
    "++++.----  CR LF after a printed line: off\r\n"
    "----.----\r\n"
    "----.---+  CR LF after a serial line\r\n"
    "----.----\r\n"
    "----.---*  beep\r\n"
    "----.----\r\n"
    "25\r\n17\r\n19\r\n46\r\n0\r\n0\r\n38\r\n31\r\n30\r\n48\r\n32\r\n"
    "  21   Alt-Y types the time\r\n"
    "0\r\n0\r\n67\r\n68\r\n73\r\n81\r\n0\r\n0\r\n"
    "3 speech entries\r\n"
    "vox     the speech device\r\n"
    "SV7'slow voice\r\n"
    "ENG\r\n"
    "end\r\n";

// C:\SUB\LONG.TXT: 60 lines of 42 bytes. A 2000-byte section holds 47 whole lines.
std::string longLine(int number) {
    // Two digits, so the number must stay below 100. The dots fill the line to 40 characters, and
    // longFile adds CR LF to make the 42 bytes.
    std::string line = "Line " + std::string(1, char('0' + number / 10)) + char('0' + number % 10) +
                       " of the long file";
    line.resize(40, '.');
    return line;
}
std::string longFile() {
    std::string text;
    for (int number = 1; number <= 60; ++number) text += longLine(number) + "\r\n";
    return text;
}

// What the text rows show before a file is read. The change of ";" and "/" that the last row
// promises is tried out on the READ name typed below.
const std::string helpLines[] = {
    "  Cursor up/down or PgUp/Dn to see this default text.",
    "  Cursor to the left READ section and enter a file name and press altR to read",
    "e.g. D:\\SUBDIR\\FILENAME.EXT  \";\" and \"/\" are auto-changed to \":\" and \"\\\".",
};

std::string field(const std::string& text) {
    std::string padded = text;
    padded.resize(34, ' ');
    return padded;
}
// 80 columns: the READ field starts at column 5 and the WRITE field at 4 + 1 + 34 + 1 + 5 + 1 =
// 46. The cursor and cell columns expected in row 0 count from these.
std::string nameRow(const std::string& read, const std::string& write) {
    return "Read" + frame + field(read) + frame + "Write" + frame + field(write);
}

// The foreground program's screen: a few rows of its own, two of them under the menu.
const std::vector<std::pair<uint8_t, std::string>> foregroundRows = {
    {0, "LEDGER  accounts for December"},
    {9, "Account  Amount"},
    {11, "    Balance due: 42 dollars    "},
    {13, "Press a key"},
    {14, "Status: ready"},
};

// A place on the road: what must hold when the machine waits for a key there, and the
// keys the user types next.
struct Stop {
    // Shown with each failure inside the stop, as all stops run in one test.
    const char* where;
    std::function<void()> check;
    // These must bring the machine to the next stop: its check runs when they have been used up.
    std::vector<uint16_t> keys;
};

// The machine with a drive, a clock and a foreground screen set up for the road. travel runs the
// stops from inside the foreground's key reads, and the expect helpers compare the screen at the
// moment of the call. speechSeen carries over from stop to stop, so the order in which the checks
// ask for speech events matters.
class EndToEnd : public support::ParlotexMachine {
  protected:
    // The expected texts further down depend on these values: 16:07 is stamped as 4:07pm, and the
    // configuration's "vox" has to find the device VOX. The cursor at column 4 of row 11 stands on
    // the B of "Balance", after four blanks.
    EndToEnd() {
        machine.dos.mount('C', drive.path());
        machine.dos.setCurrentDrive('C');
        vpc::testing::writeHostFile(drive.path() / "PARLOTEX", configuration);
        std::filesystem::create_directories(drive.path() / "SUB");
        vpc::testing::writeHostFile(drive.path() / "SUB" / "LONG.TXT", longFile());
        machine.dos.speech.name = "VOX";
        machine.dos.setDate(2026, 12, 24);
        machine.dos.setTime(16, 7);
        const uint8_t page = machine.video.activePage();
        for (const auto& [row, text] : foregroundRows) machine.video.putText(page, row, 0, text, 0x07);
        machine.video.setCursor(page, 11, 4);
    }

    // The foreground program reads `reads` keys, with the enhanced read a program for the
    // 101-key keyboard uses, while the stops run one after another.
    std::vector<uint16_t> travel(const std::vector<Stop>& road, std::size_t reads) {
        std::size_t reached = 0;
        for (const Stop& stop : road) {
            // Only queued here; the checks run later, within readKeys. The stop is copied, while
            // `reached` is shared by reference so that the count can be compared after the reads.
            whenKeysRunOut([&, stop] {
                SCOPED_TRACE(stop.where);
                stop.check();
                ++reached;
                type(stop.keys);
            });
        }
        const std::vector<uint16_t> received = readKeys(reads, keyboardReadEnhanced);
        // If the foreground gets its keys before each stop has had its turn, the checks left over
        // would be skipped silently; the count turns that into a failure.
        EXPECT_EQ(reached, road.size()) << "the road ended early\n" << screen();
        return received;
    }

    std::string screenRow(uint8_t row) const {
        return machine.video.rowBytes(machine.video.activePage(), row);
    }
    // Rows without a text of their own must be blank, so anything the menu leaves behind is caught
    // as well as anything it fails to put back.
    void expectForegroundScreen() const {
        for (uint8_t row = 0; row < 25; ++row) {
            std::string expected;
            for (const auto& [at, text] : foregroundRows) {
                if (at == row) expected = text;
            }
            expected.resize(80, ' ');
            EXPECT_EQ(readable(screenRow(row)), readable(expected)) << "screen row " << int(row) << "\n" << screen();
        }
    }
    void expectForegroundCursor() const {
        const CursorState cursor = machine.video.cursor(machine.video.activePage());
        EXPECT_TRUE(cursor.row == 11 && cursor.column == 4) << "the foreground's cursor\n" << screen();
    }

    void expectTextRows(const std::string& row1, const std::string& row2, const std::string& row3) const {
        expectMenuRow(1, row1);
        expectMenuRow(2, row2);
        expectMenuRow(3, row3);
    }
    // The three text rows show three file lines in sequence, so `first` can be at most 58.
    void expectLongLines(int first) const {
        expectTextRows(longLine(first), longLine(first + 1), longLine(first + 2));
    }
    // Messages take the first 12 columns of the bottom row: "File closed." and "End of file." are
    // both exactly that long, and twelve frame characters mean that no message is shown.
    void expectStatus(const std::string& text) const {
        EXPECT_EQ(readable(menuRowBytes(4).substr(0, 12)), readable(text)) << screen();
    }
    // The bottom row up to the maker's credit, with its mode and speech mark.
    void expectBottomRow(const char* mode) const {
        // These pieces add up to the 63 columns compared, with the mode in columns 31 to 33.
        // Column 0 is blank here, unlike the twelve frames expectStatus looks for after a read.
        const std::string expected = " " + frames(30) + mode + frames(2) +
                                     frames(2) + frames(1) + "TALK" + frame + "<esc>" + frame +
                                     "exits" + frames(2) + "v" + frame + "1.0" + frame;
        EXPECT_EQ(readable(menuRowBytes(4).substr(0, 63)), readable(expected)) << screen();
    }

    // The speech device's events since the last call, one word each.
    std::vector<std::string> speechEvents() {
        // Indexed by the event's kind, so the order must follow that enumeration.
        static const char* const kinds[] = {"open", "ioctl", "write", "close"};
        std::vector<std::string> told;
        const auto& all = machine.dos.speech.events();
        // Goes on where the last call stopped. An exact list therefore also proves that nothing
        // else reached the device since then, even across stops that did not ask.
        for (; speechSeen < all.size(); ++speechSeen) {
            std::string word = kinds[static_cast<int>(all[speechSeen].kind)];
            if (!all[speechSeen].bytes.empty()) word += " " + all[speechSeen].bytes;
            told.push_back(word);
        }
        return told;
    }

    int beeps() const {
        int count = 0;
        // Counts writes of B6h to port 43h, the control word that sets up timer channel 2 for a
        // speaker tone: one per beep.
        for (const auto& access : machine.ports.log()) {
            count += access.write && access.port == 0x43 && access.value == 0xB6;
        }
        return count;
    }

    // Reads the resident copy's memory, not this process's own; the text there must end in a zero
    // byte.
    std::string residentText(std::size_t offsetInState) const {
        std::string text;
        for (uint8_t c; (c = stateByte(offsetInState + text.size())) != 0;) text += static_cast<char>(c);
        return text;
    }

    vpc::testing::TempFolder drive;
    std::size_t speechSeen = 0;
};

std::vector<uint16_t> repeated(uint16_t key, std::size_t times) { return std::vector<uint16_t>(times, key); }

TEST_F(EndToEnd, InstallsWithItsConfigurationAndUsesEveryMenuKeyOverAForegroundProgram) {
    support::Settings startedWith;
    // In this tail, -10 is the menu's row counted from 1, A30 the attribute in decimal (1Eh), and
    // M49,000 the hot key as scan code and character: 49 is 31h, so 3100h, Alt-N.
    startedWith.commandTail = "-10 A30 S2 M49,000 RUN";

    // A slip in the file first: the start refuses it, installs nothing and leaves the file
    // as it was, so the mended file installs on the next start.
    std::string slip = configuration;
    // A comma for the point in the serial CR LF line, the first place where this pattern occurs.
    // The length stays the same.
    slip.replace(slip.find("----.---+"), 9, "----,---+");
    vpc::testing::writeHostFile(drive.path() / "PARLOTEX", slip);
    const vpc::ProgramOutcome refused = machine.run(image::parlotex(startInstaller), startedWith.commandTail);
    EXPECT_EQ(refused.how, vpc::ProgramEnd::exited);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "+-+-.-*-- type of line expected here.\r\n");
    EXPECT_EQ(vpc::testing::readHostFile(drive.path() / "PARLOTEX"), slip);
    vpc::testing::writeHostFile(drive.path() / "PARLOTEX", configuration);

    install(startedWith);
    // A fatal failure inside install only leaves that function, so the test has to stop itself
    // before it travels with nothing resident.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(vpc::testing::readHostFile(drive.path() / "PARLOTEX"), configuration) << "only read";

    static const ResidentState defaults{};
    // The pop-up's stack area starts out holding the start-up texts. The banner is the part before
    // the first '$', so more output would mean another message was printed.
    const std::string stack(defaults.PopupStack, sizeof defaults.PopupStack);
    EXPECT_EQ(readable(installed.output), readable(stack.substr(0, stack.find('$'))))
        << "the configuration file was found: the banner alone is printed";
    EXPECT_EQ(residentText(offsetof(ResidentState, configPath)), "C:\\PARLOTEX");
    // Where the helpers look for the menu: what the command tail set.
    settings.menuTopRow = 9;
    settings.menuAttribute = 0x1E;
    settings.hotKey = altN;

    // The checks capture by reference and run in travel. Each stop builds on the text, cursor and
    // open files the ones before it left behind.
    const std::vector<Stop> road = {
        {"the foreground program waits for its first key",
         [&] { expectForegroundScreen(); },
         {characterKey('a'), keys::altM, altN}},

        {"the menu has opened at row 10 in attribute 30",
         [&] {
             expectMenuRow(0, nameRow("", ""));
             expectTextRows(helpLines[0], helpLines[1], helpLines[2]);
             expectBottomRow("INS");
             expectMenuCell(1, 2, 'C', 0x1E);
             expectCursorAt(1, 0);
             // The menu's five rows cover screen rows 9 to 13; rows 8 and 14, just outside, must
             // be untouched.
             EXPECT_EQ(readable(screenRow(8)), readable(std::string(80, ' '))) << screen();
             EXPECT_EQ(readable(screenRow(14).substr(0, 13)), "Status: ready") << screen();
             // Opening the menu opens the device and sends both control strings. What follows the
             // apostrophe in "SV7'slow voice" is a remark and is not sent.
             EXPECT_EQ(speechEvents(), (std::vector<std::string>{"open", "ioctl SV7", "ioctl ENG"}));
         },
         concat(Keys{keys::up, keys::home}, characterKeys("c;/sub/lonx.txtt"),
                Keys{keys::backspace, keys::home}, repeated(keys::right, 10),
                Keys{keys::insert, characterKey('g'), keys::home, keys::home}, characterKeys("p1x"),
                Keys{keys::left, keys::del, altN})},

        {"the READ and WRITE fields are typed; the hot key in the menu is an ordinary key",
         [&] {
             // Typed as "c;/sub/lonx.txtt": Backspace takes the last t, ten steps right from Home
             // reach the x, and Insert has switched to overwriting, so the g replaces it. The
             // second Home moves on to the WRITE field, where Left and Del remove the x of "p1x".
             expectMenuRow(0, nameRow("c:\\sub\\long.txt", "p1"));
             expectMenuCell(0, 15, 'g', 0x1E);
             expectBottomRow("OVR");
             // Column 46 plus the two characters of "p1". Later names overwrite this one and are
             // never shorter than the name before, so nothing of the old name remains.
             expectCursorAt(0, 48);
         },
         {keys::altR}},

        {"the first section is read",
         [&] {
             expectLongLines(1);
             expectStatus(frames(12));
             expectCursorAt(1, 0);
         },
         {keys::pageDown}},

        {"paged down", [&] { expectLongLines(4); expectCursorAt(1, 0); }, {keys::pageUp}},

        {"paged up", [&] { expectLongLines(1); expectCursorAt(3, 0); }, {altC}},

        {"the READ file is closed", [&] { expectStatus("File closed."); }, {keys::altR}},

        {"read again from the file's start",
         [&] { expectLongLines(1); expectStatus(frames(12)); },
         {keys::altR}},

        {"the second section, to the end of the file",
         [&] { expectLongLines(48); expectStatus("End of file."); },
         {keys::f9}},

        {"the text rows are cleared",
         [&] {
             expectTextRows("", "", "");
             expectCursorAt(1, 0);
         },
         concat(characterKeys("/[E Call list"), Keys{keys::altL})},

        {"the row went to printer 1, without CR LF",
         [&] {
             // "/[" is sent as the escape character, which makes 12 bytes out of 13 typed. On the
             // screen it stays as typed, hence the cursor at column 13.
             EXPECT_EQ(readable(machine.printers[0].received()), readable("\x1B" "E Call list"));
             EXPECT_EQ(machine.serialPorts[0].received(), "");
             expectCursorAt(1, 13);
         },
         concat(Keys{keys::enter}, characterKeys("dial:"), Keys{keys::tab},
                characterKeys("ATDT555/M"), Keys{keys::up, keys::up, keys::home, keys::home},
                characterKeys("s1"), Keys{keys::down, keys::down, keys::home, keys::tab, altP})},

        {"the row from the cursor went to serial port 1, with CR LF",
         [&] {
             // Tab had moved the cursor to column 8, so "dial:" is not sent. "/M" becomes the
             // first CR; the second one and the LF come from the serial option.
             EXPECT_EQ(readable(machine.serialPorts[0].received()), readable("ATDT555\r\r\n"));
             EXPECT_EQ(machine.printers[0].received().size(), 12u);
             expectCursorAt(2, 8);
         },
         concat(Keys{keys::down, keys::home}, characterKeys("Hello from the menu"),
                repeated(keys::up, 3), Keys{keys::home, keys::home}, characterKeys("vox"),
                repeated(keys::down, 3), Keys{keys::home, keys::altL})},

        {"the row was spoken by the configured device",
         [&] {
             EXPECT_EQ(speechEvents(), std::vector<std::string>{"write Hello from the menu\r\n"});
             expectMenuRow(0, nameRow("c:\\sub\\long.txt", "vox"));
         },
         {keys::end, keys::right, keys::right, altD, keys::end, keys::right, keys::right, altT, altY}},

        {"the date and the time are stamped, the time by its configured key",
         [&] {
             // End goes to the row's last character, so two steps right leave one blank before
             // each stamp: the time goes in at column 38, its one-digit hour padded with a blank.
             // Alt-T, pressed between the two, leaves no trace, as its slot now belongs to Alt-Y.
             expectTextRows("/[E Call list", "dial:   ATDT555/M", "Hello from the menu December 24, 2026  4:07pm");
             expectCursorAt(3, 38);
         },
         concat(repeated(keys::up, 3), Keys{keys::home, keys::home}, characterKeys("scratch.txt"), Keys{altW})},

        {"the text rows are appended to the WRITE file",
         [&] {
             // The file gets "/[E" and "/M" as typed, where the printer and the serial port got
             // control characters. Blanks at the end of a row are dropped.
             EXPECT_EQ(readable(vpc::testing::readHostFile(drive.path() / "SCRATCH.TXT")),
                       readable("/[E Call list\r\ndial:   ATDT555/M\r\n"
                                "Hello from the menu December 24, 2026  4:07pm\r\n"));
             expectStatus(frames(12));
         },
         {keys::f10, characterKey('b')}},

        {"TALK mode, back in the foreground program",
         [&] {
             expectForegroundScreen();
             expectForegroundCursor();
             EXPECT_EQ(headerByte(offsetof(ResidentHeader, talkMode)), 1);
             EXPECT_EQ(speechEvents(), std::vector<std::string>{}) << "the device stays open";
             EXPECT_EQ(machine.dos.openFileNames(machine.dos.currentProcess()), std::vector<std::string>{})
                 << "the menu's files are closed";
         },
         {keys::altM, keys::altL, characterKey('c')}},

        {"a TALK key spoke the foreground's row under the cursor",
         [&] {
             // The blanks on both sides of the text are not spoken. Alt-L itself is kept from the
             // foreground, as the keys received show at the end.
             EXPECT_EQ(speechEvents(), std::vector<std::string>{"write Balance due: 42 dollars\r\n"});
             expectForegroundScreen();
             expectForegroundCursor();
         },
         {altN}},

        {"the menu again: TALK mode ended, the fields and the mode kept, the file's text shown",
         [&] {
             EXPECT_EQ(headerByte(offsetof(ResidentHeader, talkMode)), 0);
             // The device left open by TALK mode is closed before the menu opens and sets it up
             // anew.
             EXPECT_EQ(speechEvents(), (std::vector<std::string>{"close", "open", "ioctl SV7", "ioctl ENG"}));
             expectMenuRow(0, nameRow("c:\\sub\\long.txt", "scratch.txt"));
             // The READ file's section replaces the rows edited by hand, at the place reached
             // before F9 cleared them.
             expectLongLines(48);
             expectBottomRow("OVR");
         },
         {keys::esc, characterKey('d')}},
    };

    const std::vector<uint16_t> received = travel(road, 6);
    // Alt-M arrives both before the menu is first opened and in TALK mode; the hot key and the
    // TALK key Alt-L do not arrive. Six keys get through, the number of reads asked for.
    EXPECT_EQ(received, (std::vector<uint16_t>{characterKey('a'), keys::altM, characterKey('b'),
                                               keys::altM, characterKey('c'), characterKey('d')}))
        << screen();
    // Esc, unlike F10, closes the device on leaving the menu.
    EXPECT_EQ(speechEvents(), std::vector<std::string>{"close"});
    expectForegroundScreen();
    expectForegroundCursor();
    EXPECT_EQ(beeps(), 0) << "nothing along the road was refused";

    // The same tail again: the second start finds the resident copy, prints its notice and exits
    // with 0 instead of staying resident.
    const vpc::ProgramOutcome again = machine.run(image::parlotex(startInstaller), startedWith.commandTail);
    EXPECT_EQ(again.how, vpc::ProgramEnd::exited);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.output, "You don't have to do it, PARLOTEX is already in memory\r\n");
}

}  // namespace
