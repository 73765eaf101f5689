// The scenarios and screens of tests/screens on the virtual PC: the same files that the
// DOSBox tests (tests/dos/test_scenarios.py) run PARLOTEX.COM against, so that the two
// machines are held to one behaviour. The file formats are described in tests/dos/screens.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/parlotex_machine.h"

namespace {

namespace fs = std::filesystem;

// Scenario files are turned into steps of keys to type and screens to expect, and played against
// PARLOTEX on the virtual machine. The test reads keys as the foreground program would, and a hook
// on interrupt 16h watches these reads. When a read finds the keyboard empty, the hook runs the
// pending step, which compares the screen and types the keys up to the next expected one. The
// fixture hands that step and the machine to the hook through globals, which must be set before
// the hook is installed. At the end the received keys, files and device output are compared.
constexpr int rows = 25;
constexpr int columns = 80;
// Typed after the last step to stop the reading loop, so a scenario cannot expect this word among
// the keys received.
constexpr uint16_t endOfKeys = 0x0000;

// Found from the path of this source file, so the source tree must still be in place when the test
// runs.
fs::path screensFolder() { return fs::path(__FILE__).parent_path().parent_path() / "screens"; }
fs::path filesFolder() { return screensFolder() / "files"; }

// Binary mode keeps CR LF and other bytes unchanged, which the byte comparisons of files and
// devices rely on.
std::string fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Code page 437 as the screen files show it: the control bytes as their glyphs.
const std::map<std::string, uint8_t>& fromUtf8() {
    static const std::map<std::string, uint8_t> table = [] {
        // The position in the list is the byte value, so the order must not change: the second
        // glyph stands for 01h.
        static const char* const low[] = {
            "\u2400", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
            "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
        std::map<std::string, uint8_t> map;
        for (int b = 0; b < 256; ++b) {
            const std::string glyph = b < 32 ? low[b] : b == 0x7F ? "⌂" : vpc::cp437ToUtf8(b);
            map[glyph] = static_cast<uint8_t>(b);
        }
        return map;
    }();
    return table;
}

// The lead byte gives the length of the UTF-8 sequence, which is then looked up whole: C3 A9 is
// two bytes long and becomes 82h. A character outside the table makes at() throw.
std::vector<uint8_t> cp437FromUtf8(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<uint8_t>(text[at]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        bytes.push_back(fromUtf8().at(text.substr(at, length)));
        at += length;
    }
    return bytes;
}

// Cells are stored row by row, so row 2, column 5 is at 2*80+5=165 in both vectors.
struct Screen {
    std::vector<uint8_t> chars, attributes;
    uint8_t cursorRow = 0, cursorColumn = 0;

    bool operator==(const Screen&) const = default;

    std::string rowText(int row) const {
        std::string text;
        for (int c = 0; c < columns; ++c) text += vpc::cp437ToUtf8(chars[row * columns + c]);
        return text;
    }
    // Two hex digits per cell, high half first, as in the screen files: attribute 1Fh prints as
    // "1F".
    std::string rowAttributes(int row) const {
        std::ostringstream out;
        for (int c = 0; c < columns; ++c) {
            out << "0123456789ABCDEF"[attributes[row * columns + c] >> 4]
                << "0123456789ABCDEF"[attributes[row * columns + c] & 15];
        }
        return out.str();
    }
};

// Empty lines and comments are dropped here, so line numbers used by callers count only the lines
// that remain.
std::vector<std::string> contentLines(const fs::path& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

Screen loadScreen(const std::string& name) {
    const auto lines = contentLines(screensFolder() / (name + ".screen"));
    Screen screen;
    std::istringstream cursor(lines.at(0).substr(std::string("cursor").size()));
    // Read as int because extracting into a uint8_t would take a single character instead of a
    // number.
    int row = 0, column = 0;
    cursor >> row >> column;
    screen.cursorRow = static_cast<uint8_t>(row);
    screen.cursorColumn = static_cast<uint8_t>(column);
    for (int r = 0; r < rows; ++r) {
        const std::string& line = lines.at(1 + r);
        // The first and last byte frame the row and are cut off; they also keep a blank row from
        // being dropped as an empty line.
        const auto bytes = cp437FromUtf8(line.substr(1, line.size() - 2));
        // Counted after conversion, because the UTF-8 line may have more than 80 bytes for 80
        // characters.
        if (bytes.size() != columns) throw std::runtime_error(name + ": a row is not 80 wide");
        screen.chars.insert(screen.chars.end(), bytes.begin(), bytes.end());
    }
    for (int r = 0; r < rows; ++r) {
        const std::string& hex = lines.at(2 + rows + r);
        for (int c = 0; c < columns; ++c) {
            screen.attributes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(2 * c, 2), nullptr, 16)));
        }
    }
    return screen;
}

// Key words of a scenario: names, four hex digits, or "text" (US scan codes).
std::vector<uint16_t> parseKeys(const std::vector<std::string>& words) {
    std::vector<uint16_t> keys;
    for (const auto& word : words) {
        if (word.front() == '"') {
            const std::string text = word.substr(1, word.size() - 2);
            const auto codes = cp437FromUtf8(text);
            for (std::size_t i = 0; i < codes.size(); ++i) {
                // Characters from 80h up are not looked up as keys; their word is made from 0 and
                // the character.
                keys.push_back(codes[i] < 0x80 ? vpc::keyWordOfCharacter(codes[i]) : makeWord(0, codes[i]));
            }
        } else if (const auto named = vpc::keyNamed(word)) {
            keys.push_back(*named);
        } else {
            // Names are tried first, so only a word that names no key is read as hex: 1C0D gives
            // 0x1C0D. Text without a leading hex digit makes stoi throw.
            keys.push_back(static_cast<uint16_t>(std::stoi(word, nullptr, 16)));
        }
    }
    return keys;
}

// Quotation marks stay in the word, since parseKeys recognizes text by them: keys "a b" 1C0D gives
// three words, the second with its space and both quotes.
std::vector<std::string> splitOutsideQuotes(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char ch : line) {
        if (ch == '"') quoted = !quoted;
        if (ch == ' ' && !quoted) {
            // Several spaces in a row give no empty word, so parseKeys can look at the first
            // character unchecked.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// An empty expect marks a step of keys; runStepsFrom tells the two kinds apart by that alone.
struct Step {
    std::vector<uint16_t> keys;  // typed, or
    std::string expect;          // the screen at the next key read
    int shape = -1;              // and the cursor shape then, unless -1
};

// A file on drive C: and the file of tests/screens/files with its bytes.
struct DriveFile {
    std::string name, source;
};

// The defaults apply when the scenario file has no line for them.
struct Scenario {
    std::string foreground;
    uint8_t readFunction = keyboardRead;
    std::vector<Step> steps;
    // The keys that must reach the foreground program, in order; keys PARLOTEX takes for itself
    // are not among them.
    std::vector<uint16_t> receives;
    std::vector<DriveFile> filesBefore, filesAfter;
    int videoMode = -1;  // set before the foreground screen is shown, unless -1
    std::string parlotexTail = "RUN";  // PARLOTEX's command tail
    // The printers, serial ports and the speech device ("ST") of the stand-in program
    // in DOSBox; without it DOSBox has no speech device.
    bool devices = false;
    std::vector<std::string> offLine;  // "P1", "P2", "S1", "S2"
    std::vector<DriveFile> printed, sent;  // name "1" or "2", the bytes of a source file
    std::string spoken;  // the source file of the speech device's record
};

// Step lines keep their order in the file, as that is the order of play. Lines of other kinds can
// stand anywhere, and an unknown command throws.
Scenario loadScenario(const std::string& name) {
    Scenario scenario;
    for (const auto& line : contentLines(screensFolder() / (name + ".scenario"))) {
        auto words = splitOutsideQuotes(line);
        const std::string command = words.at(0);
        words.erase(words.begin());
        if (command == "foreground") scenario.foreground = words.at(0);
        else if (command == "read") scenario.readFunction = static_cast<uint8_t>(std::stoi(words.at(0), nullptr, 16));
        else if (command == "keys") scenario.steps.push_back({parseKeys(words), ""});
        else if (command == "expect") {
            // The shape counts only in the form "expect NAME shape HEX"; otherwise it stays -1 and
            // is not compared.
            const bool shaped = words.size() == 3 && words[1] == "shape";
            scenario.steps.push_back({{}, words.at(0), shaped ? std::stoi(words[2], nullptr, 16) : -1});
        }
        else if (command == "mode") scenario.videoMode = std::stoi(words.at(0), nullptr, 16);
        else if (command == "receives") scenario.receives = parseKeys(words);
        else if (command == "file") scenario.filesBefore.push_back({words.at(0), words.at(1)});
        else if (command == "after") scenario.filesAfter.push_back({words.at(0), words.at(1)});
        else if (command == "parlotex") {
            // The default tail has to go before the words are joined with single spaces; a line
            // without words gives an empty tail.
            scenario.parlotexTail.clear();
            for (const std::string& word : words) scenario.parlotexTail += (scenario.parlotexTail.empty() ? "" : " ") + word;
        }
        else if (command == "devices") {
            scenario.devices = true;
            scenario.offLine = words;
        }
        else if (command == "printed") scenario.printed.push_back({words.at(0), words.at(1)});
        else if (command == "sent") scenario.sent.push_back({words.at(0), words.at(1)});
        else if (command == "spoken") scenario.spoken = words.at(0);
        else throw std::runtime_error(name + ".scenario: unknown command " + command);
    }
    return scenario;
}

std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(screensFolder())) {
        if (entry.path().extension() == ".scenario") names.push_back(entry.path().stem().string());
    }
    // A directory is listed in no fixed order; sorting keeps the order of the tests the same from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The speech device's record as the scenario files hold it: a line per event ("open",
// "ioctl BYTES", "write BYTES", "close"), bytes outside 20h-7Eh and the backslash as \xHH.
std::string speechRecord(const vpc::SpeechDevice& device) {
    // Indexed by the value of the event kind, so the words must stand in the order of that
    // enumeration.
    static const char* const kinds[] = {"open", "ioctl", "write", "close"};
    std::string text;
    for (const vpc::SpeechDevice::Event& event : device.events()) {
        text += kinds[static_cast<int>(event.kind)];
        if (event.kind == vpc::SpeechDevice::EventKind::ioctl ||
            event.kind == vpc::SpeechDevice::EventKind::write) {
            text += ' ';
            for (const char byte : event.bytes) {
                // Made unsigned first, since a char may be negative and would then give a wrong
                // index for the hex digit.
                const auto b = static_cast<uint8_t>(byte);
                // The backslash is escaped too, so that \x in the record can only begin an escaped
                // byte: 1Bh becomes \x1B.
                if (b >= 0x20 && b <= 0x7E && b != '\\') {
                    text += byte;
                } else {
                    text += "\\x";
                    text += "0123456789ABCDEF"[b >> 4];
                    text += "0123456789ABCDEF"[b & 15];
                }
            }
        }
        text += '\n';
    }
    return text;
}

// The key feeder's place of KEYFEED.COM in DOSBox: installed before PARLOTEX, so that it
// sees every key read PARLOTEX makes, the one after the menu has closed too. When such a
// read finds no key left, the scenario's next `expect` runs.
std::function<void()>* stepAtEmptyRead = nullptr;
// The hook is a plain function without access to the fixture, so SetUp leaves the machine here for
// it.
vpc::Machine* fedMachine = nullptr;
FarPointer keyboardBehindFeeder{};

// The hook never answers a call itself. It passes on in every case, so a read that found no key
// then gets the one the step has just typed.
HookAction feederHook(Registers& frame) {
    const bool read = frame.ah() == keyboardRead || frame.ah() == keyboardReadEnhanced;
    if (read && fedMachine->keyboard.pending() == 0 && stepAtEmptyRead && *stepAtEmptyRead) {
        // Moved out and cleared before it runs, because the step stores its successor in the same
        // place. Clearing afterwards would lose that successor, and overwriting a function while
        // it runs would destroy its captures.
        const std::function<void()> step = std::move(*stepAtEmptyRead);
        *stepAtEmptyRead = nullptr;
        step();
    }
    return HookAction::passOn;
}

// Holds one scenario's progress. The hook points into this object, so the pointers must not
// outlive it.
class ScreenScenario : public support::ParlotexMachine,
                       public ::testing::WithParamInterface<std::string> {
  protected:
    Screen screenNow() const {
        Screen screen;
        // Reads whichever page is active at this moment, whereas show always writes page 0.
        const uint8_t page = machine.video.activePage();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const Cell cell = machine.video.cell(page, static_cast<uint8_t>(r), static_cast<uint8_t>(c));
                screen.chars.push_back(cell.character);
                screen.attributes.push_back(cell.attribute);
            }
        }
        const CursorState cursor = machine.video.cursor(page);
        screen.cursorRow = cursor.row;
        screen.cursorColumn = cursor.column;
        return screen;
    }

    void show(const Screen& screen) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const int at = r * columns + c;
                machine.video.setCell(0, static_cast<uint8_t>(r), static_cast<uint8_t>(c),
                                      Cell{screen.chars[at], screen.attributes[at]});
            }
        }
        machine.video.setCursor(0, screen.cursorRow, screen.cursorColumn);
    }

    void expectScreen(const std::string& name, int shape, int number) {
        // The shape is no part of Screen, so it is compared separately, and only if the step asks
        // for it.
        if (shape >= 0) {
            EXPECT_EQ(machine.video.cursorShape(), shape) << "cursor shape at screen " << number;
        }
        const Screen expected = loadScreen(name);
        const Screen actual = screenNow();
        if (actual == expected) return;
        std::ostringstream differences;
        if (actual.cursorRow != expected.cursorRow || actual.cursorColumn != expected.cursorColumn) {
            differences << "cursor " << int(actual.cursorRow) << " " << int(actual.cursorColumn)
                        << " instead of " << int(expected.cursorRow) << " " << int(expected.cursorColumn) << "\n";
        }
        for (int r = 0; r < rows; ++r) {
            if (actual.rowText(r) != expected.rowText(r)) {
                differences << "row " << r << " |" << actual.rowText(r) << "|\n  expected |"
                            << expected.rowText(r) << "|\n";
            }
            if (actual.rowAttributes(r) != expected.rowAttributes(r)) {
                differences << "row " << r << " attributes " << actual.rowAttributes(r)
                            << "\n            expected " << expected.rowAttributes(r) << "\n";
            }
        }
        // A failure that does not end the test, so the later screens of the scenario are still
        // played and compared.
        ADD_FAILURE() << "screen " << number << " is not " << name << ":\n"
                      << differences.str() << "whole screen:\n" << screen();
    }

    // Types the keys up to the next `expect`, which then waits for the next key read.
    void runStepsFrom(std::size_t next) {
        // With the steps keys A, expect S, keys B, the first call types A and stores the check of
        // S. At the next empty read that check runs and continues from index 2, which types B and
        // then the end word.
        for (; next < scenario.steps.size(); ++next) {
            const Step& step = scenario.steps[next];
            if (step.expect.empty()) {
                type(step.keys);
                continue;
            }
            const int number = ++expectsSeen;
            // The step, its index and its number are captured by value, because this call has
            // returned long before the check runs.
            nextStep = [this, step, next, number] {
                expectScreen(step.expect, step.shape, number);
                runStepsFrom(next + 1);
            };
            // Keys beyond the expected screen must wait, or PARLOTEX would read them before the
            // screen is compared.
            return;
        }
        type({endOfKeys});
    }

    // Drive C: is a fresh folder, the current drive, as in the DOSBox run.
    void mountDrive() {
        std::random_device random;
        // Two random numbers in the name keep test runs at the same time out of each other's
        // folder.
        drive = fs::temp_directory_path() /
                ("parlotex-scenario-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(drive);
        machine.dos.mount('C', drive);
        machine.dos.setCurrentDrive('C');
        for (const DriveFile& file : scenario.filesBefore) {
            // The temporary stream is closed at the end of the statement, so the bytes are on disk
            // before the program starts.
            std::ofstream(drive / file.name, std::ios::binary) << fileBytes(filesFolder() / file.source);
        }
    }

    void expectFilesAfter() const {
        for (const DriveFile& file : scenario.filesAfter) {
            // The kernel looks up the host path, as DOS may have created the file with a name in
            // other case than the scenario's.
            const fs::path path = machine.dos.hostPath("C:\\" + file.name);
            if (!fs::exists(path)) {
                ADD_FAILURE() << "C:\\" << file.name << " was not written";
                // Reading a missing file would throw and hide the checks that follow, so this one
                // is skipped.
                continue;
            }
            EXPECT_EQ(fileBytes(path), fileBytes(filesFolder() / file.source))
                << "C:\\" << file.name << " does not hold the bytes of " << file.source;
        }
    }

    void readyDevices() {
        machine.dos.speech.present = scenario.devices;
        for (const std::string& unit : scenario.offLine) {
            // Units count from 1 and the arrays from 0: "P2" is the printer at index 1. A letter
            // other than P means a serial port.
            const std::size_t index = static_cast<std::size_t>(unit.at(1) - '1');
            if (unit.at(0) == 'P') machine.printers[index].goOffLine();
            else machine.serialPorts[index].goOffLine();
        }
    }

    void expectDevicesAfter() const {
        for (const DriveFile& printer : scenario.printed) {
            const std::size_t index = static_cast<std::size_t>(std::stoi(printer.name) - 1);
            EXPECT_EQ(machine.printers[index].received(), fileBytes(filesFolder() / printer.source))
                << "printer " << printer.name;
        }
        for (const DriveFile& port : scenario.sent) {
            const std::size_t index = static_cast<std::size_t>(std::stoi(port.name) - 1);
            EXPECT_EQ(machine.serialPorts[index].received(), fileBytes(filesFolder() / port.source))
                << "serial port " << port.name;
        }
        // Without a spoken line the speech device is not checked at all.
        if (!scenario.spoken.empty()) {
            EXPECT_EQ(speechRecord(machine.dos.speech), fileBytes(filesFolder() / scenario.spoken))
                << "the speech device's record";
            for (const vpc::SpeechDevice::Event& event : machine.dos.speech.events()) {
                // The device must be used under PARLOTEX's own process even when it was called up
                // from the foreground program.
                EXPECT_EQ(event.psp, installed.psp) << "a handle of PARLOTEX's own process";
            }
        }
    }

    void SetUp() override {
        stepAtEmptyRead = &nextStep;
        fedMachine = &machine;
        // Done before the test body installs PARLOTEX, so the feeder sits behind it and sees the
        // reads it passes down.
        installHook(0x16, feederHook, keyboardBehindFeeder);
    }
    void TearDown() override {
        // Both point into the fixture, which is destroyed after this test.
        stepAtEmptyRead = nullptr;
        fedMachine = nullptr;
        std::error_code ignored;
        // The folder is still unnamed if loading the scenario threw; errors while deleting are
        // ignored so that they do not fail the test.
        if (!drive.empty()) fs::remove_all(drive, ignored);
    }

    Scenario scenario;
    fs::path drive;
    int expectsSeen = 0;
    std::function<void()> nextStep;
};

TEST_P(ScreenScenario, RunsAsOnTheRealMachine) {
    scenario = loadScenario(GetParam());
    mountDrive();
    // Devices are set up before PARLOTEX is installed, so it starts with those the scenario gives
    // it.
    readyDevices();
    support::Settings chosen;
    chosen.commandTail = scenario.parlotexTail;
    install(chosen);
    if (scenario.videoMode >= 0) machine.video.setMode(static_cast<uint8_t>(scenario.videoMode));
    if (!scenario.foreground.empty()) show(loadScreen(scenario.foreground));
    // Queues the first keys and the first check before any read is made.
    runStepsFrom(0);
    std::vector<uint16_t> received;
    for (;;) {
        const std::vector<uint16_t> key = readKeys(1, scenario.readFunction);
        // Stops on the end word or when no key comes; the limit of 4096 ends a run that would keep
        // delivering keys.
        if (key.empty() || key[0] == endOfKeys || received.size() > 4096) break;
        received.push_back(key[0]);
    }
    EXPECT_EQ(received, scenario.receives);
    // A check still waiting here means that no read found the keyboard empty after its keys were
    // typed.
    EXPECT_FALSE(nextStep) << "an expected screen was never reached";
    expectFilesAfter();
    expectDevicesAfter();
}

// The file stem becomes the test's name, and googletest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenScenario, ::testing::ValuesIn(scenarioNames()),
                         [](const auto& test) { return test.param; });

}  // namespace
