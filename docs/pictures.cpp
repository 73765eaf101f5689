// parlotex-pictures: the manual's pictures, taken from the virtual PC's screen while
// PARLOTEX runs on it, so that they show what the program really draws. For each picture
// NAME it writes NAME.svg (the cells in their attributes' colours) and NAME.txt (the
// rows as code page 437 bytes, for the plain-text manual and the man page).
//
//   parlotex-pictures OUTPUT-FOLDER
//
// menu     the menu over an editor, after a file was read into it
// talk     a word processor's screen in TALK mode, with the rows each TALK key spoke
// preview  the attribute preview, stepped to attribute 23
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/resident_state.h"
#include "host/image/parlotex_image.h"
#include "install/start.h"
#include "platform/services.h"
#include "platform/virtualpc/machine.h"

namespace {

namespace fs = std::filesystem;

namespace keys {
constexpr uint16_t altM = 0x3200, altR = 0x1300, altL = 0x2600, altA = 0x1E00, altB = 0x3000,
                   altS = 0x1F00, altX = 0x2D00, f10 = 0x4400, esc = 0x011B, enter = 0x1C0D,
                   up = 0x4800, home = 0x4700, right = 0x4D00;
}

// --- driving the machine ------------------------------------------------------------------

vpc::Machine* spiedMachine = nullptr;
// Steps capture locals of the picture function by reference, so none may be left here when that
// function returns.
std::vector<std::function<void()>> pendingSteps;
FarPointer keyboardBehindSpy{};

// In front of every other keyboard handler: when a key read finds the queue empty, the
// next step runs (it usually looks at the screen and types the next keys).
HookAction keySpy(Registers& frame) {
    const bool keyRead = frame.ah() == keyboardRead || frame.ah() == keyboardReadEnhanced;
    // A step that types nothing is followed at once by the next; the loop ends when a key is
    // pending or no step is left.
    while (keyRead && spiedMachine->keyboard.pending() == 0 && !pendingSteps.empty()) {
        const std::function<void()> step = std::move(pendingSteps.front());
        // The step is moved out and erased before it runs, so it may queue further steps: a
        // push_back can reallocate the vector it came from.
        pendingSteps.erase(pendingSteps.begin());
        step();
    }
    return HookAction::passOn;
}

// Steps run in the order queued, so keys typed directly beforehand are used up before the first
// one.
void whenKeysRunOut(std::function<void()> step) { pendingSteps.push_back(std::move(step)); }

// A foreground program reading keys until it has received `last`; returns the keys.
std::vector<uint16_t> foregroundReadsUntil(vpc::Machine& machine, uint16_t last,
                                           const std::function<void(uint16_t)>& afterEach) {
    std::vector<uint16_t> received;
    machine.run(vpc::ProgramImage{"EDIT", [&] {
                                      uint16_t key = 0;
                                      // The whole key word is compared, scan code high and
                                      // character low, so Enter is 1C0Dh. The last key is recorded
                                      // and passed to afterEach too.
                                      while (key != last) {
                                          Registers regs{};
                                          regs.setAh(keyboardRead);
                                          // This goes through the hooks, so a pop-up opened by the
                                          // hot key runs inside this call, and the key that comes
                                          // back is one PARLOTEX did not consume.
                                          keyboardInterrupt(regs);
                                          key = regs.ax;
                                          received.push_back(key);
                                          afterEach(key);
                                      }
                                  }, {}});
    return received;
}

void install(vpc::Machine& machine, const std::string& commandTail) {
    const vpc::ProgramOutcome outcome = machine.run(image::parlotex(), commandTail);
    // An ordinary exit counts as a failure here, since the pictures need the hooks to stay in
    // place; the program's output goes into the message.
    if (outcome.how != vpc::ProgramEnd::stayedResident) {
        throw std::runtime_error("PARLOTEX " + commandTail + " did not stay resident: " +
                                 outcome.output);
    }
}

// --- the picture files --------------------------------------------------------------------

struct Snapshot {
    // Indexed as rows[r][c], where r = 0 is the first captured row, not necessarily the screen's
    // top row. The cursor row counts the same way.
    std::vector<std::vector<Cell>> rows;
    int cursorRow = -1, cursorColumn = -1;  // -1: hidden
    std::vector<std::string> notes;         // lines shown under the screen
};

Snapshot snapshot(const vpc::Machine& machine, int firstRow, int lastRow) {
    Snapshot shot;
    const uint8_t page = machine.video.activePage();
    for (int row = firstRow; row <= lastRow; ++row) {
        std::vector<Cell> cells;
        for (int column = 0; column < machine.video.columns(); ++column) {
            cells.push_back(machine.video.cell(page, static_cast<uint8_t>(row),
                                               static_cast<uint8_t>(column)));
        }
        shot.rows.push_back(cells);
    }
    const CursorState cursor = machine.video.cursor(page);
    // A cursor outside the captured rows keeps -1 in both fields. With firstRow 5, a cursor on
    // screen row 8 would be stored as row 3.
    if (cursor.row >= firstRow && cursor.row <= lastRow) {
        shot.cursorRow = cursor.row - firstRow;
        shot.cursorColumn = cursor.column;
    }
    return shot;
}

// The sixteen colours of a colour text mode.
const char* const palette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA",
                                 "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
                                 "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                 "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
// In SVG units: a full screen of 80 by 25 cells is 800 wide and 475 high.
constexpr int cellWidth = 10, cellHeight = 19;

// The three characters that XML could take for markup are escaped; the rest become UTF-8, the
// encoding XML assumes when no declaration names another.
std::string xmlText(uint8_t character) {
    if (character == '<') return "&lt;";
    if (character == '>') return "&gt;";
    if (character == '&') return "&amp;";
    return vpc::cp437ToUtf8(character);
}

// SVG paints in document order, so the black page comes first, then the backgrounds, the
// characters, the cursor and the notes. The snapshot must have at least one row, and its rows must
// all be as wide as the first.
void writeSvg(const fs::path& path, const Snapshot& shot, const std::string& title) {
    const int columns = static_cast<int>(shot.rows.front().size());
    const int width = columns * cellWidth;
    const int screenHeight = static_cast<int>(shot.rows.size()) * cellHeight;
    // Each note adds one line below the screen: 25 rows and four notes give 475 + 76 = 551.
    const int height = screenHeight + static_cast<int>(shot.notes.size()) * cellHeight;
    std::ofstream svg(path);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
        << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "<title>" << title << "</title>\n"
        << "<style>text{font-family:'DejaVu Sans Mono','Liberation Mono',monospace;"
           "font-size:16.6px;white-space:pre}</style>\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"#000\"/>\n";
    for (std::size_t r = 0; r < shot.rows.size(); ++r) {
        const int y = static_cast<int>(r) * cellHeight;
        // One rectangle per run of cells with the same background (bit 7 blinks).
        for (int c = 0; c < columns;) {
            // Bits 4-6 select the background: 1Fh gives 1 (blue), 70h gives 7 (light grey), and
            // 9Fh gives 1 as well.
            const int background = (shot.rows[r][c].attribute >> 4) & 0x07;
            // The run grows until the background changes or the row ends, so 80 cells of 1Fh
            // become a single rectangle 800 wide.
            int end = c + 1;
            while (end < columns && ((shot.rows[r][end].attribute >> 4) & 0x07) == background) ++end;
            // Background 0 is black, which the page rectangle already shows.
            if (background != 0) {
                svg << "<rect x=\"" << c * cellWidth << "\" y=\"" << y << "\" width=\""
                    << (end - c) * cellWidth << "\" height=\"" << cellHeight << "\" fill=\""
                    << palette[background] << "\"/>\n";
            }
            c = end;
        }
        for (int c = 0; c < columns; ++c) {
            const Cell cell = shot.rows[r][c];
            if (cell.character == ' ' || cell.character == 0) continue;
            // In SVG, y is the text's baseline, here 15 units below the cell's top: row 2 starts
            // at 38 and its baseline is 53. The low four bits of the attribute select the colour.
            svg << "<text x=\"" << c * cellWidth << "\" y=\"" << y + 15 << "\" fill=\""
                << palette[cell.attribute & 0x0F] << "\">" << xmlText(cell.character)
                << "</text>\n";
        }
    }
    if (shot.cursorRow >= 0) {
        const Cell under = shot.rows[shot.cursorRow][shot.cursorColumn];
        // The cursor is a bar two units high near the cell's bottom, in the colour of the
        // character it underlines. On row 8 it starts at 152 + 19 - 4 = 167.
        svg << "<rect x=\"" << shot.cursorColumn * cellWidth << "\" y=\""
            << shot.cursorRow * cellHeight + cellHeight - 4 << "\" width=\"" << cellWidth
            << "\" height=\"2\" fill=\"" << palette[under.attribute & 0x0F] << "\"/>\n";
    }
    for (std::size_t n = 0; n < shot.notes.size(); ++n) {
        svg << "<text x=\"0\" y=\"" << screenHeight + static_cast<int>(n) * cellHeight + 15
            << "\" fill=\"" << palette[14] << "\">";
        for (const char c : shot.notes[n]) svg << xmlText(static_cast<uint8_t>(c));
        svg << "</text>\n";
    }
    svg << "</svg>\n";
}

void writeText(const fs::path& path, const Snapshot& shot) {
    // Binary mode keeps the line ends as plain LF on every host.
    std::ofstream text(path, std::ios::binary);
    for (const std::vector<Cell>& row : shot.rows) {
        std::string line;
        for (const Cell cell : row) {
            // Codes below 20h are glyphs on the PC's screen but control codes in a text file, so
            // they become blanks. Frame characters such as CDh pass unchanged.
            line += cell.character < ' ' ? ' ' : static_cast<char>(cell.character);
        }
        // Trailing blanks are dropped. For an all-blank row find_last_not_of returns npos, and
        // npos + 1 wraps to 0, which leaves an empty line.
        text << line.substr(0, line.find_last_not_of(' ') + 1) << '\n';
    }
    if (!shot.notes.empty()) text << '\n';
    for (const std::string& note : shot.notes) text << note << '\n';
}

void writePicture(const fs::path& folder, const std::string& name, const Snapshot& shot,
                  const std::string& title) {
    writeSvg(folder / (name + ".svg"), shot, title);
    writeText(folder / (name + ".txt"), shot);
}

// --- the pictures -------------------------------------------------------------------------

void paintEditor(vpc::Machine& machine) {
    // Rows 1 to 5 stay blank, so the five-row menu at its default top row 0 hides only the title
    // row.
    const char* const lines[] = {
        " File  Edit  Search  Options                                   MEMO.TXT   ",
        "",
        "",
        "",
        "",
        "",
        "  Bring the draft to the workshop on Friday.",
        "",
        "  The speech thing reads this memo aloud when PARLOTEX is in TALK mode.",
        "",
    };
    // All rows are filled first, so the cells that the shorter lines do not reach are also white
    // on blue.
    for (uint8_t row = 0; row < vpc::Video::rows; ++row) {
        machine.video.putText(0, row, 0, std::string(80, ' '), 0x1F);
    }
    uint8_t row = 0;
    for (const char* line : lines) {
        machine.video.putText(0, row, 0, line, row == 0 ? 0x70 : 0x1F);
        ++row;
    }
    machine.video.putText(0, 24, 0, " Line 9  Column 44                                     F1=Help ", 0x70);
    machine.video.setCursor(0, 8, 44);
}

// The menu over an editor: C:\LETTERS\MEMO.TXT typed into the READ field and read with
// Alt-R, "p1" in the WRITE field.
void menuPicture(const fs::path& folder) {
    vpc::Machine machine;
    // Must be set before the first key read: keySpy works through this pointer, and the machine of
    // an earlier picture no longer exists.
    spiedMachine = &machine;
    const fs::path drive = folder / "drive-c";
    fs::create_directories(drive / "LETTERS");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before PARLOTEX reads it.
    std::ofstream(drive / "LETTERS" / "MEMO.TXT", std::ios::binary)
        << "MEMO                                                     14 March\r\n"
           "To: everyone in the workshop\r\n"
           "The new speech thing arrives on Friday.\r\n"
           "Please bring the draft of the price list.\r\n";
    machine.dos.mount('C', drive);
    machine.dos.setCurrentDrive('C');
    install(machine, "RUN");
    // Hooked after PARLOTEX is resident, or PARLOTEX's own handler would come in front of the spy.
    installHook(0x16, keySpy, keyboardBehindSpy);
    paintEditor(machine);

    Snapshot shot;
    // The keys below are all queued in advance: the editor's first read takes Alt-M, and the menu
    // opened inside that read takes the others.
    machine.keyboard.type(keys::altM);
    machine.keyboard.type({keys::up, keys::home});
    machine.keyboard.typeText("C:\\LETTERS\\MEMO.TXT");
    machine.keyboard.type({keys::home, keys::home});  // the READ field's start, then WRITE's
    machine.keyboard.typeText("p1");
    machine.keyboard.type(keys::altR);
    // Runs when the menu asks for a key after Alt-R, so the read is finished and the menu still on
    // screen. Esc then closes the menu and Enter ends the editor's loop.
    whenKeysRunOut([&] {
        shot = snapshot(machine, 0, 12);
        machine.keyboard.type({keys::esc, keys::enter});
    });
    foregroundReadsUntil(machine, keys::enter, [](uint16_t) {});
    fs::remove_all(drive);
    // Empty rows mean that the step never ran; writeSvg cannot take such a snapshot.
    if (shot.rows.empty()) throw std::runtime_error("the menu never waited for a key");
    writePicture(folder, "menu", shot, "The PARLOTEX menu over an editor");
}

// TALK mode: the rows spoken by Alt-L, Alt-A, Alt-B and Alt-S, found by matching what the
// speech device received with the screen's rows.
void talkPicture(const fs::path& folder) {
    vpc::Machine machine;
    spiedMachine = &machine;
    install(machine, "RUN");
    installHook(0x16, keySpy, keyboardBehindSpy);
    paintEditor(machine);
    const uint8_t screenRows = vpc::Video::rows;

    const uint16_t talkKeys[] = {keys::altL, keys::altA, keys::altB, keys::altS};
    const char* const talkNames[] = {"Alt-L", "Alt-A", "Alt-B", "Alt-S"};
    bool talking = false;
    machine.keyboard.type(keys::altM);
    whenKeysRunOut([&] {
        // The speech mark: two frame characters while the device is open.
        talking = machine.video.cell(0, 4, 36).character == static_cast<uint8_t>(boxCharacter);
        // Without a speech device Esc closes the menu instead. The other keys are typed either
        // way, so the editor still gets its Enter and the failure is reported further down.
        machine.keyboard.type(talking ? keys::f10 : keys::esc);
        // PARLOTEX consumes the TALK keys, so the editor never sees them. Alt-X (scan code 2Dh) is
        // not in the default KeyTable; it reaches the editor and marks the end of the speech for
        // the key before it.
        for (const uint16_t key : talkKeys) machine.keyboard.type({key, keys::altX});
        machine.keyboard.type(keys::enter);
    });
    // Entry k is the number of speech events once TALK key k is done. With entries 6 and 9, events
    // 6 to 8 belong to the second key.
    std::vector<std::size_t> writesAfterKey;
    foregroundReadsUntil(machine, keys::enter, [&](uint16_t key) {
        if (key == keys::altX) writesAfterKey.push_back(machine.dos.speech.events().size());
    });

    Snapshot shot = snapshot(machine, 0, screenRows - 1);
    std::size_t from = 0;
    // The limit of 4 keeps k inside talkNames, as the number of entries is only checked after the
    // loop.
    for (std::size_t k = 0; k < writesAfterKey.size() && k < 4; ++k) {
        std::vector<int> spoken;
        for (std::size_t e = from; e < writesAfterKey[k]; ++e) {
            const vpc::SpeechDevice::Event& event = machine.dos.speech.events()[e];
            if (event.kind != vpc::SpeechDevice::EventKind::write) continue;
            // Cuts the line at its CR LF; without one, find gives npos and substr keeps all the
            // bytes.
            const std::string line = event.bytes.substr(0, event.bytes.find("\r\n"));
            for (uint8_t row = 0; row < screenRows; ++row) {
                // The search goes from the top and stops at the first row containing the line, so
                // each write counts for one row at most, even if the text occurs twice on the
                // screen.
                if (machine.video.rowBytes(0, row).find(line) != std::string::npos) {
                    // Notes count rows from 1, as the editor's status row does: row 8 is reported
                    // as 9.
                    spoken.push_back(row + 1);
                    break;
                }
            }
        }
        from = writesAfterKey[k];
        // "Alt-A spoke rows 1, 7 and 9": blank rows give nothing to speak.
        std::string note = std::string(talkNames[k]) + " spoke ";
        if (spoken.empty()) note += "nothing";
        else note += spoken.size() == 1 ? "row " : "rows ";
        for (std::size_t n = 0; n < spoken.size(); ++n) {
            // With three rows, n = 1 puts a comma before the second number and n = 2 puts "and"
            // before the third.
            if (n > 0) note += n + 1 == spoken.size() ? " and " : ", ";
            note += std::to_string(spoken[n]);
        }
        shot.notes.push_back(note);
    }
    // Both checks come before writePicture, so a failed run writes no talk picture.
    if (!talking) throw std::runtime_error("the menu showed NO: the speech device did not open");
    if (writesAfterKey.size() != 4) throw std::runtime_error("the TALK keys did not all reach the editor");
    writePicture(folder, "talk", shot, "TALK mode over an editor, cursor on row 9");
}

// The attribute preview, stepped from 7 to 23 with Right.
void previewPicture(const fs::path& folder) {
    vpc::Machine machine;
    spiedMachine = &machine;
    machine.dos.consoleOnScreen = true;  // the attribute text is printed through DOS
    // PARLOTEX is not resident for this picture: the spy goes in first, and the preview below runs
    // as an ordinary program that ends.
    installHook(0x16, keySpy, keyboardBehindSpy);
    // Sixteen presses lead from 7 to 23, which is 17h: light grey on blue.
    for (int step = 7; step < 23; ++step) machine.keyboard.type(keys::right);
    Snapshot shot;
    // Runs once the sixteen presses are used up and the preview waits again; Esc then ends it.
    whenKeysRunOut([&] {
        shot = snapshot(machine, 0, 13);
        machine.keyboard.type(keys::esc);
    });
    const vpc::ProgramOutcome outcome = machine.run(image::parlotex(), "A");
    // If the program ended before using up its keys, the step is still queued and refers to shot
    // and machine, which are about to go out of scope.
    pendingSteps.clear();
    if (shot.rows.empty() || outcome.how != vpc::ProgramEnd::exited) {
        throw std::runtime_error("PARLOTEX A did not run the attribute preview: " + outcome.output);
    }
    writePicture(folder, "preview", shot, "The attribute preview at attribute 23");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlotex-pictures OUTPUT-FOLDER\n");
        return 2;
    }
    // The first picture that fails ends the run with exit code 1; those finished before it stay in
    // the folder. A wrong argument count gives 2.
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder);
        menuPicture(folder);
        talkPicture(folder);
        previewPicture(folder);
        return 0;
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "parlotex-pictures: %s\n", problem.what());
        return 1;
    }
}
