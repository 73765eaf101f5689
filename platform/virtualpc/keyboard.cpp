// The keyboard BIOS of the virtual PC.
#include "platform/virtualpc/keyboard.h"

#include "platform/virtualpc/machine.h"

namespace vpc {

namespace {

constexpr uint8_t greyKeyScan = 0xE0;     // grey Enter and slash of the 101-key keyboard
constexpr uint8_t greyKeyCharacter = 0xE0;  // grey cursor keys
constexpr uint8_t enhancedCharacter = 0xF0;  // keys only the enhanced functions deliver
constexpr uint8_t lastStandardScan = 0x84;

// A key word as function 00h/01h deliver it. False: the key exists only for 10h/11h.
bool toStandard(uint16_t keyWord, uint16_t& translated) {
    const uint8_t character = lowByte(keyWord);
    const uint8_t scan = highByte(keyWord);
    // F11 is 8500h, past the last standard scan code, and so is refused; E0h is let through
    // because the grey Enter and slash are translated below.
    if (scan > lastStandardScan && scan != greyKeyScan) return false;
    // With scan code 0 the character F0h is an ordinary one, entered with Alt on the keypad, and
    // is kept.
    if (character == enhancedCharacter && scan != 0) return false;
    if (scan == greyKeyScan) {
        // The grey keys take the scan codes of their twins on the main keyboard: E00Dh becomes
        // 1C0Dh and E02Fh becomes 352Fh.
        const bool enter = character == 0x0D || character == 0x0A;
        translated = makeWord(enter ? 0x1C : 0x35, character);
        return true;
    }
    // Grey Up, 48E0h, becomes 4800h like the keypad's Up. With scan code 0, E0h is a typed
    // character and stays.
    translated = character == greyKeyCharacter && scan != 0 ? makeWord(scan, 0) : keyWord;
    return true;
}

// A key word as function 10h/11h deliver it.
uint16_t toEnhanced(uint16_t keyWord) {
    return lowByte(keyWord) == enhancedCharacter && highByte(keyWord) != 0
               ? makeWord(highByte(keyWord), 0)
               : keyWord;
}

// Changes the zero flag alone and leaves the caller's other flags as they were.
void setZero(Registers& regs, bool zero) {
    regs.flags = static_cast<uint16_t>(zero ? regs.flags | flagZero : regs.flags & ~flagZero);
}

// US layout: the scan code of each printable ASCII character from 20h to 7Eh.
constexpr uint8_t asciiScan[0x5F] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // space-/
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-~
};

}  // namespace

uint16_t keyWordOfCharacter(uint8_t character) {
    // These come before the Ctrl-letter rule because BS, TAB, LF and CR also lie in 01h to 1Ah. LF
    // gives the same word as CR.
    switch (character) {
        case '\r':
        case '\n': return keys::enter;
        case '\t': return keys::tab;
        case '\b': return keys::backspace;
        case 0x1B: return keys::esc;
        default: break;
    }
    // 'A' is 41h, so index 21h gives scan code 1Eh and the word 1E41h.
    if (character >= 0x20 && character <= 0x7E) return makeWord(asciiScan[character - 0x20], character);
    // Looks up the lower-case letter of the same key: 01h leads to 'a' at index 41h, scan code
    // 1Eh, and the word 1E01h.
    if (character >= 0x01 && character <= 0x1A)  // Ctrl and a letter
        return makeWord(asciiScan['a' + character - 1 - 0x20], character);
    return makeWord(0, character);  // entered on the numeric keypad with Alt held
}

// "Page-Down" and "pagedown" both become "pagedown" before the lookup.
std::optional<uint16_t> keyNamed(std::string_view name) {
    std::string plain;
    for (const char c : name)
        if (c != '-') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    static const std::pair<const char*, uint16_t> named[] = {
        {"esc", keys::esc},         {"enter", keys::enter},       {"tab", keys::tab},
        {"backspace", keys::backspace}, {"space", 0x3920},        {"up", keys::up},
        {"down", keys::down},       {"left", keys::left},         {"right", keys::right},
        {"home", keys::home},       {"end", keys::end},           {"pageup", keys::pageUp},
        {"pagedown", keys::pageDown}, {"insert", keys::insert},   {"delete", keys::del},
        {"f11", keys::f11},         {"f12", keys::f12},           {"greyup", keys::greyUp},
        {"greydown", keys::greyDown}, {"greyleft", keys::greyLeft}, {"greyright", keys::greyRight},
    };
    for (const auto& [known, word] : named)
        if (plain == known) return word;
    // F11 and F12 were found in the table above, since their scan codes do not follow on from
    // F10's.
    if (plain.size() >= 2 && plain.size() <= 3 && plain[0] == 'f') {  // F1 to F10
        const int number = plain.size() == 2 ? plain[1] - '0' : (plain[2] == '0' && plain[1] == '1' ? 10 : 0);
        // F10 gives 3Bh + 10 - 1 = 44h, hence 4400h. Characters that are no digit fall outside 1
        // to 10 and go on to the next test.
        if (number >= 1 && number <= 10) return static_cast<uint16_t>((keys::f1 >> 8) + number - 1) << 8;
    }
    // keys::alt throws for other characters, so the fourth one is checked first and a bad name
    // ends in nullopt instead.
    const bool letterOrDigit = plain.size() == 4 && ((plain[3] >= 'a' && plain[3] <= 'z') || (plain[3] >= '0' && plain[3] <= '9'));
    if (plain.rfind("alt", 0) == 0 && letterOrDigit) return keys::alt(plain[3]);
    return std::nullopt;
}

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

// The source is not owned and must live as long as it is plugged in. Keys already typed stay in
// the test's queue.
void Keyboard::plugSource(KeySource* source) { source_ = source != nullptr ? source : &queue_; }

std::optional<uint16_t> Keyboard::TypedKeys::firstKey(bool) {
    if (keys.empty()) return std::nullopt;
    return keys.front();
}

// Goes straight to the test's queue, whichever source is plugged in, and without the limit that
// function 05h keeps.
void Keyboard::type(uint16_t keyWord) { queue_.storeKey(keyWord); }

void Keyboard::type(std::initializer_list<uint16_t> keyWords) {
    for (const uint16_t keyWord : keyWords) type(keyWord);
}

void Keyboard::typeText(const std::string& text) {
    for (const char c : text) type(keyWordOfCharacter(static_cast<uint8_t>(c)));
}

void Keyboard::setShiftFlags(uint8_t flags) {
    machine_.poke(biosDataSegment, biosKeyboardFlagsOffset, flags);
}

uint8_t Keyboard::shiftFlags() const { return machine_.peek(biosDataSegment, biosKeyboardFlagsOffset); }

void Keyboard::pressCtrlBreak() {
    // The flag is set first so that an int 1Bh handler already sees it; the key word follows after
    // the handler has returned.
    machine_.poke(biosDataSegment, biosBreakFlagOffset,
                  static_cast<uint8_t>(machine_.peek(biosDataSegment, biosBreakFlagOffset) | biosBreakFlag));
    Registers regs{};
    regs.flags = 0x0002;
    machine_.interrupt(0x1B, regs);
    type(keys::ctrlBreak);
}

// Returns the first deliverable key already translated, but leaves it in line: read() takes it,
// poll() does not. Even a poll drops the enhanced-only keys in front of it.
std::optional<uint16_t> Keyboard::standardKey(bool read) {
    // Enhanced-only keys are thrown away, as a PC BIOS does for its standard functions.
    while (const std::optional<uint16_t> first = source_->firstKey(read)) {
        uint16_t keyWord = 0;
        if (toStandard(*first, keyWord)) return keyWord;
        source_->keyDropped();
    }
    return std::nullopt;
}

void Keyboard::read(Registers& regs, bool enhanced) {
    const std::optional<uint16_t> first = enhanced ? source_->firstKey(true) : standardKey(true);
    if (!first) {
        throw Fault(std::string("keyboard read with no key left: the test typed too few keys (int 16h ") +
                    (enhanced ? "10h)" : "00h)"));
    }
    // standardKey has translated its word already, so only the enhanced path still needs a
    // conversion.
    regs.ax = enhanced ? toEnhanced(*first) : *first;
    source_->keyTaken();
}

void Keyboard::poll(Registers& regs, bool enhanced) {
    const std::optional<uint16_t> first = enhanced ? source_->firstKey(false) : standardKey(false);
    // Zero set means no key waits, and AX then keeps the caller's value.
    setZero(regs, !first);
    if (first) regs.ax = enhanced ? toEnhanced(*first) : *first;
}

void Keyboard::service(Registers& regs) {
    // Tested on the whole of AX before the switch, where its AH would end in the default case.
    if (regs.ax == speakerNoticeCall) {
        if (speakerListener_) speakerListener_();
        else specialCalls_.push_back(Call{regs.ax, regs.bx, regs.cx});
        return;
    }
    switch (regs.ah()) {
        case keyboardRead: read(regs, false); return;
        case keyboardReadEnhanced: read(regs, true); return;
        case keyboardPoll: poll(regs, false); return;
        case keyboardPollEnhanced: poll(regs, true); return;
        case keyboardShiftFlags:
            regs.setAl(shiftFlags());
            return;
        case keyboardStore: {
            // The limit is enforced here and not in storeKey. A test that typed 20 keys therefore
            // sees AL = 1 until fewer than 16 wait.
            const bool full = source_->keysWaiting() >= queueCapacity;
            if (!full) source_->storeKey(regs.cx);
            regs.setAl(full ? 1 : 0);
            return;
        }
        default:
            throw unmodelledFunction("int 16h", regs);
    }
}

}  // namespace vpc
