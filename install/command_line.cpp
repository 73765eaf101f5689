/*
 * Reads the command tail from left to right, storing each option in residentState as soon as its
 * number passes. parseCommandTail() handles "R" and "M" itself and looks other letters up in
 * rangedOptions, whose rows carry the limits, the refusal and the store function. Each reader
 * returns the place after its number, where the loop resumes, so a repeated option overrides the
 * earlier one. A refusal ends the program before anything is installed.
 */
#include "install/command_line.h"

#include "core/resident_state.h"
#include "install/attribute_preview.h"
#include "install/going_resident.h"
#include "install/help_listing.h"
#include "install/hotkey_finder.h"
#include "install/installer_text.h"
#include "install/number_reader.h"

namespace {

constexpr char endOfTail = '\r';
constexpr char lastControl = ' ';
constexpr uint32_t keyCombinationUnit = 1000;  // "M" n: scan code × 1000
constexpr uint32_t largestCode = 255;

const char unknownParameter[] = "Unknown parameter on the command line\r\n$";
const char keypadRefused[] = "Alt numeric keypad values 1 - 255 is the limit\r\n$";
const char notBoth[] =
    "Only alt numeric keypad OR regular key\r\n"
    "combinations can be a menu hot key, not both.\r\n$";
const char scanCodeRefused[] = "Key combinations can only be 1 - 255\r\n$";

// An option taking a number in a range. Rows are given 1-based and stored 0-based.
struct RangedOption {
    char letter;
    uint8_t lowest;
    uint8_t highest;
    const char* refusal;     // also for a missing number
    void (*store)(uint8_t n);
    void (*withoutNumber)(); // instead of the refusal, when set; never returns
};

void storeTalkTopRow(uint8_t n) { residentState.talkTopRow = static_cast<uint8_t>(n - 1); }
void storeTalkBottomRow(uint8_t n) { residentState.talkBottomRow = static_cast<uint8_t>(n - 1); }
void storeMenuTopRow(uint8_t n) { residentState.menuTopRow = static_cast<uint8_t>(n - 1); }
void storeMenuAttribute(uint8_t n) { residentState.menuAttribute = n; }
void storeStorageSize(uint8_t n) {
    // The unsigned factor keeps 40 × 1000 = 40,000 in range where int has 16 bits.
    residentState.storageSize = static_cast<uint16_t>(n * 1000u);
    residentState.sectionSize = residentState.storageSize;
}

constexpr RangedOption rangedOptions[] = {
    {'[', 1, 25,
     "The top row to talk must be 25 or lesser value\r\n"
     "Default is to talk starting on row 1\r\n$",
     storeTalkTopRow, nullptr},
    {']', 1, 80,
     "The bottom row to talk must be 80 or lower\r\n"
     "Default is to stop talk on row 25\r\n$",
     storeTalkBottomRow, nullptr},
    {'S', minimumStorageSize / 1000, maximumStorageSize / 1000,
     "The storage space range is S2 - S40 for 2,000 - 40,000 bytes\r\n"
     "Default is S4 for 4,000 bytes\r\n$",
     storeStorageSize, nullptr},
    {'-', 1, 80, "Initial top row value of menu can be 1 - 80 only\r\n$", storeMenuTopRow,
     nullptr},
    {'A', 1, 255, "Attribute values A1 - A255 are the only values allowed\r\n$",
     storeMenuAttribute, previewAttribute},
};

[[noreturn]] void refuse(const char* message) { endWithText(message, exitRefused); }

// Null for a letter without a row, which the caller turns into a refusal.
const RangedOption* rangedOptionFor(char letter) {
    for (const RangedOption& option : rangedOptions) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

const char* readRangedOption(const RangedOption& option, const char* at) {
    const ParsedNumber number = parseNumber(at);
    if (!number.found && option.withoutNumber != nullptr) option.withoutNumber();
    // Compared before narrowing to a byte, where 257 would otherwise pass as 1.
    if (!number.found || number.value < option.lowest || number.value > option.highest) {
        refuse(option.refusal);
    }
    option.store(static_cast<uint8_t>(number.value));
    return number.next;
}

// The whole key word comes from this option: an earlier "M" leaves nothing behind.
const char* readHotKey(const char* at) {
    residentState.hotKey = 0;
    const ParsedNumber number = parseNumber(at);
    // The finder ends the program, so a number exists from here on.
    if (!number.found) findHotKey();
    const uint32_t n = number.value;
    // Below 1000 the number is a character code in the low byte: 27 stores 001Bh. From 1000 on it
    // is a scan code for the high byte: 30000 stores 1E00h.
    if (n < keyCombinationUnit) {
        if (n == 0 || n > largestCode) refuse(keypadRefused);
        residentState.hotKey = static_cast<uint16_t>(n);
    } else {
        // The remainder is checked first: 30027 mixes both kinds and is refused as such, while
        // 256000 is refused for its scan code.
        if (n % keyCombinationUnit != 0) refuse(notBoth);
        if (n / keyCombinationUnit > largestCode) refuse(scanCodeRefused);
        residentState.hotKey = makeWord(static_cast<uint8_t>(n / keyCombinationUnit), 0);
    }
    return number.next;
}

bool isBlank(char c) {
    // Unsigned, so that bytes from 80h up compare the same whether char is signed or not.
    const uint8_t byte = static_cast<uint8_t>(c);
    return byte <= static_cast<uint8_t>(lastControl) || byte >= 0x80;
}

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void parseCommandTail(const char* tail) {
    // Only a CR in first place counts as empty; a tail of blanks alone reaches the loop and
    // installs.
    if (*tail == endOfTail) endWithText(HelpListing.bytes, exitInformational);
    const char* at = tail;
    for (;;) {
        // Must come before the blank test, because CR is itself below 20h and would be skipped,
        // running past the end of the tail.
        if (*at == endOfTail) installResident();
        if (isBlank(*at)) {
            ++at;
            continue;
        }
        const char letter = upperCase(*at++);
        // Installs with the options read so far.
        if (letter == 'R') installResident();
        if (letter == 'M') {
            at = readHotKey(at);
            continue;
        }
        const RangedOption* option = rangedOptionFor(letter);
        if (option == nullptr) refuse(unknownParameter);
        at = readRangedOption(*option, at);
    }
}
