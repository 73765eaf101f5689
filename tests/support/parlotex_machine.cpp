/*
 * Drives the resident program on a virtual PC for the tests: install runs the installer as a
 * program and then puts a spy on keyboard interrupt 16h. Steps queued with whenKeysRunOut run from
 * inside a key read that finds the keyboard empty, so a test can look at the screen or type more
 * while the menu waits. Typed keys and queued steps take effect once a foreground program reads
 * keys, which readKeys does through runForeground and inMenu through readKeys. The menu helpers
 * count rows from settings.menuTopRow on the active page, so install has to come first.
 */
#include "tests/support/parlotex_machine.h"

#include "platform/virtualpc/testing.h"

#include "install/start.h"

namespace support {

namespace {

// The key spy: one at a time, as only one machine is current.
std::deque<std::function<void()>>* pendingSteps = nullptr;
// Set by the fixture's constructor and cleared by its destructor, because the spy is a plain
// function that has no object to ask.
vpc::Machine* spiedMachine = nullptr;
FarPointer keyboardBehindSpy{};

bool isKeyRead(uint8_t function) { return function == keyboardRead || function == keyboardReadEnhanced; }

HookAction keySpy(Registers& frame) {
    if (isKeyRead(frame.ah())) {
        // Loops because a step may type nothing, as a pure check does; the next one then has to
        // run, or the read would wait on an empty keyboard. It stops at the first waiting key, so
        // a step never runs before the keys in front of it are read.
        while (spiedMachine->keyboard.pending() == 0 && !pendingSteps->empty()) {
            // Taken off the queue before it runs, so a key read inside the step cannot start it
            // again.
            const std::function<void()> step = std::move(pendingSteps->front());
            pendingSteps->pop_front();
            step();
        }
    }
    return HookAction::passOn;
}

std::string hex(unsigned value, int digits) { return vpc::hex(value, digits) + "h"; }

// The regions are mapped one after another at paragraph boundaries: the header (14 bytes)
// at offset 0, the state at offset 16.
constexpr std::size_t stateOffsetInImage = 16;

}  // namespace

// Goes through uint8_t, as a CP437 character above 7Fh would be negative where char is signed.
uint16_t characterKey(char character) { return vpc::keyWordOfCharacter(static_cast<uint8_t>(character)); }

std::vector<uint16_t> characterKeys(const std::string& text) {
    std::vector<uint16_t> words;
    for (const char c : text) words.push_back(characterKey(c));
    return words;
}

std::string readable(const std::string& cp437) { return vpc::cp437ToUtf8(cp437); }

ParlotexMachine::ParlotexMachine() {
    pendingSteps = new std::deque<std::function<void()>>();
    spiedMachine = &machine;
}

ParlotexMachine::~ParlotexMachine() {
    delete pendingSteps;
    pendingSteps = nullptr;
    spiedMachine = nullptr;
}

void ParlotexMachine::install(const Settings& chosen) {
    settings = chosen;
    const Settings applied = chosen;
    installed = machine.run(image::parlotex([applied] {
        residentState.menuTopRow = applied.menuTopRow;
        residentState.menuAttribute = applied.menuAttribute;
        residentState.hotKey = applied.hotKey;
        // Comes after the three settings, so it can override them, and before the installer, which
        // then finds the state complete.
        if (applied.more) applied.more();
        startInstaller();
    }), applied.commandTail);
    ASSERT_EQ(installed.how, vpc::ProgramEnd::stayedResident) << installed.output;
    // Hooked after the installation, so the spy stands before the program's own keyboard handler
    // and sees a read first.
    installHook(0x16, keySpy, keyboardBehindSpy);
}

void ParlotexMachine::type(std::initializer_list<uint16_t> keyWords) {
    machine.keyboard.type(keyWords);
}

void ParlotexMachine::type(const std::vector<uint16_t>& keyWords) {
    for (const uint16_t word : keyWords) machine.keyboard.type(word);
}

void ParlotexMachine::whenKeysRunOut(std::function<void()> step) {
    pendingSteps->push_back(std::move(step));
}

std::vector<KeyAnswer> ParlotexMachine::runForeground(const std::vector<uint8_t>& functions) {
    std::vector<KeyAnswer> answers;
    try {
        machine.run(vpc::ProgramImage{"FOREGRND",
                                      [&] {
                                          for (const uint8_t function : functions) {
                                              // With a DOS function chosen, each entry is one DOS
                                              // read: its own function number goes unused and the
                                              // zero flag is given as false.
                                              if (readThroughDos != 0) {
                                                  answers.push_back({readKeyThroughDos(), false});
                                                  continue;
                                              }
                                              Registers regs{};
                                              regs.setAh(function);
                                              keyboardInterrupt(regs);
                                              answers.push_back({regs.ax, regs.zero()});
                                          }
                                      },
                                      {}});
    } catch (const vpc::Fault& fault) {
        // A fault becomes a test failure, and the answers gathered before it are still returned.
        ADD_FAILURE() << "the foreground program ran into: " << fault.what() << "\n" << screen();
    }
    return answers;
}

uint16_t ParlotexMachine::readKeyThroughDos() {
    constexpr uint16_t bufferOffset = 0x0080;  // the foreground's own prefix, its tail
    Registers regs = vpc::registersWith(makeWord(readThroughDos, 0), 0, 1, bufferOffset);
    regs.ds = machine.dos.currentProcess();
    machine.interrupt(0x21, regs);
    return machine.dos.consoleKey;
}

std::vector<uint16_t> ParlotexMachine::readKeys(std::size_t count, uint8_t function) {
    std::vector<uint16_t> words;
    for (const KeyAnswer& answer : runForeground(std::vector<uint8_t>(count, function))) {
        words.push_back(answer.ax);
    }
    return words;
}

void ParlotexMachine::inMenu(const std::function<void()>& prepare,
                             const std::vector<uint16_t>& keys,
                             const std::function<void()>& check) {
    constexpr uint16_t afterMenu = 0x2C7A;  // "z"
    bool checked = false;
    type({settings.hotKey});
    // Runs once the menu waits for its first key, so the menu is drawn already and does not paint
    // over what prepare puts there. With no keys to type, the check follows in the same read.
    whenKeysRunOut([&] {
        prepare();
        type(keys);
    });
    whenKeysRunOut([&] {
        check();
        checked = true;
        // Esc is typed after the check, so the menu is still up during it; the z is for the
        // program.
        type({keys::esc, afterMenu});
    });
    // Both steps run inside this one read. Getting z and no other key shows that the menu took the
    // rest.
    const std::vector<uint16_t> received = readKeys(1);
    EXPECT_TRUE(checked) << "the menu never waited for a key after the keys typed\n" << screen();
    EXPECT_EQ(received, std::vector<uint16_t>{afterMenu})
        << "the foreground program's read after the menu\n" << screen();
}

// The moves start at menu row 1, column 0, where a pop-up puts the cursor: (2, 3) takes one down
// and three rights, (1, 0) takes none.
std::vector<uint16_t> ParlotexMachine::keysToReach(uint8_t row, uint8_t column) {
    std::vector<uint16_t> moves;
    if (row == 0) moves.push_back(keys::up);
    for (uint8_t r = 1; r < row; ++r) moves.push_back(keys::down);
    for (uint8_t c = 0; c < column; ++c) moves.push_back(keys::right);
    return moves;
}

std::string ParlotexMachine::screen() const {
    const CursorState cursor = machine.video.cursor(machine.video.activePage());
    return "screen (mode " + hex(machine.video.mode(), 2) + ", cursor at row " +
           std::to_string(cursor.row) + ", column " + std::to_string(cursor.column) +
           "):\n" + machine.screenText();
}

std::string ParlotexMachine::menuRowBytes(uint8_t row) const {
    return machine.video.rowBytes(machine.video.activePage(),
                                  static_cast<uint8_t>(settings.menuTopRow + row));
}

void ParlotexMachine::putMenuText(uint8_t row, uint8_t column, const std::string& bytes,
                                  uint8_t attribute) {
    machine.video.putText(machine.video.activePage(),
                          static_cast<uint8_t>(settings.menuTopRow + row), column, bytes,
                          attribute);
}

void ParlotexMachine::expectMenuRow(uint8_t row, const std::string& expected) const {
    std::string padded = expected;
    // A short expected text also demands blanks up to the right edge.
    if (padded.size() < menuColumns) padded.resize(menuColumns, ' ');
    const std::string actual = menuRowBytes(row);
    EXPECT_EQ(readable(actual), readable(padded)) << "menu row " << int(row) << "\n" << screen();
}

void ParlotexMachine::expectMenuCell(uint8_t row, uint8_t column, uint8_t character,
                                     uint8_t attribute) const {
    const Cell cell = machine.video.cell(machine.video.activePage(),
                                         static_cast<uint8_t>(settings.menuTopRow + row), column);
    EXPECT_TRUE(cell.character == character && cell.attribute == attribute)
        << "menu cell (" << int(row) << ", " << int(column) << ") holds "
        << readable(std::string(1, static_cast<char>(cell.character))) << " in attribute "
        << hex(cell.attribute, 2) << ", expected "
        << readable(std::string(1, static_cast<char>(character))) << " in " << hex(attribute, 2)
        << "\n" << screen();
}

void ParlotexMachine::expectCursorAt(uint8_t row, uint8_t column) const {
    const CursorState cursor = machine.video.cursor(machine.video.activePage());
    EXPECT_TRUE(cursor.row == settings.menuTopRow + row && cursor.column == column)
        << "cursor expected at menu row " << int(row) << ", column " << int(column) << "\n"
        << screen();
}

uint8_t ParlotexMachine::headerByte(std::size_t offset) const {
    return machine.peek(residentSegment(), static_cast<uint16_t>(offset));
}

uint8_t ParlotexMachine::stateByte(std::size_t offsetInState) const {
    return machine.peek(residentSegment(),
                        static_cast<uint16_t>(stateOffsetInImage + offsetInState));
}

uint16_t ParlotexMachine::stateWord(std::size_t offsetInState) const {
    // The low byte lies at the lower address, as the x86 stores words.
    return makeWord(stateByte(offsetInState + 1), stateByte(offsetInState));
}

void ParlotexMachine::pokeHeader(std::size_t offset, uint8_t value) {
    machine.poke(residentSegment(), static_cast<uint16_t>(offset), value);
}

}  // namespace support
