/*
 * Asks for a key, reads it through the keyboard interrupt and turns its code into the "M" option
 * to type. A key word with a zero half gives a result and ends the program; one with both halves
 * set is an ordinary character and is refused, except the space bar, which switches to the
 * enhanced read. A key word of 0 starts again with the prompt and the plain read.
 */
#include "install/hotkey_finder.h"

#include "install/installer_text.h"
#include "platform/services.h"

namespace {

// The refusal is always followed by the whole prompt, so the two are one text and the
// prompt alone is its tail.
constexpr char refusalAndPrompt[] =
    "\r\nThis is one character, it is not acceptable.\r\n"
    "\r\nType any key combination and I will tell you\r\n"
    "what code you need as the menu hot key:\r\n"
    "(If your hardware/software combination can use the\r\n"
    "101 key keyboard's extra keys, type the space bar now.)\r\n$";
constexpr uint8_t refusalLength = 48;
// Ties the number to the text: the refusal must end just before the prompt's own CR LF, or the
// prompt would start in the wrong place.
static_assert(refusalAndPrompt[refusalLength - 1] == '\n' && refusalAndPrompt[refusalLength + 2] == 'T');
const char* const prompt = refusalAndPrompt + refusalLength;

constexpr char extendedNote[] = "\r\nNow a key combination specific to your keyboard\r\n$";
constexpr char unsupported[] = "This is not supported\r\n$";

// "M", three digits, then ",000" or four blanks.
char resultText[] = "\r\nYou need\r\nM       \r\n$";
// Index just after the "M": CR LF, 8 characters, CR LF and the "M" itself make 13.
constexpr uint8_t resultDigits = 13;
constexpr uint8_t resultSuffix = resultDigits + 3;
constexpr char combinationSuffix[] = ",000";
constexpr char keypadSuffix[] = "    ";

constexpr uint8_t spaceBar = 0x20;

uint16_t readKeyWord(uint8_t function) {
    Registers regs{};
    regs.setAh(function);
    keyboardInterrupt(regs);
    return regs.ax;
}

[[noreturn]] void endWithResult(uint8_t code, const char* suffix) {
    formatThreeDigits(code, resultText + resultDigits);
    // Both suffixes are four characters long and fill the blanks left for them exactly; a longer
    // one would overwrite the CR LF and the "$".
    for (uint8_t at = 0; suffix[at] != '\0'; ++at) resultText[resultSuffix + at] = suffix[at];
    endWithText(resultText, exitInformational);
}

}  // namespace

void findHotKey() {
    for (;;) {
        printText(prompt);
        uint8_t function = keyboardRead;
        uint16_t keyWord;
        while ((keyWord = readKeyWord(function)) != 0) {
            const uint8_t character = lowByte(keyWord);
            const uint8_t scan = highByte(keyWord);
            // The key word 3B00h has scan code 3Bh, 59, and prints "M 59,000".
            if (character == 0) endWithResult(scan, combinationSuffix);
            // Tested before the space bar, so a code 32 that arrives without a scan code is a
            // result and not the switch.
            if (scan == 0) endWithResult(character, keypadSuffix);
            if (character == spaceBar) {
                printText(extendedNote);
                function = keyboardReadEnhanced;
            } else {
                printText(refusalAndPrompt);
                // A refusal goes back to the plain read; the space bar has to be typed again for
                // the enhanced one.
                function = keyboardRead;
            }
        }
        printText(unsupported);
    }
}

void formatThreeDigits(uint8_t value, char* into) {
    const uint8_t digits[3] = {static_cast<uint8_t>(value / 100),
                               static_cast<uint8_t>(value / 10 % 10),
                               static_cast<uint8_t>(value % 10)};
    bool leading = true;
    for (uint8_t place = 0; place < 3; ++place) {
        // Once a digit other than 0 is seen, later zeros are printed: 105 keeps its middle 0. The
        // last place is never blank, so 0 still shows a digit.
        leading = leading && digits[place] == 0 && place < 2;
        into[place] = leading ? ' ' : static_cast<char>('0' + digits[place]);
    }
}
