// The menu's key loop on any sequence of keys, with the menu at any row, the beep on or
// off, the speech device present or not, files A.TXT and LONG.TXT on drive C, and perhaps
// a DOS call that fails once or a drive that fails every access. The keys that close the
// menu, the hot key that opens it again and TALK mode's keys come with the rest. After
// every key: the invariants of the open menu; at the end: the screen as it was, no file
// left open, the two files only ever appended to, and Esc still ends the menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fuzz/menu_session.h"

namespace {

// A short file whose last line has no line end, and one of several sections.
const std::string aTxt = "first line\r\nsecond line\r\n\tthird\r\nno line end";
std::string longFile() {
    std::string text;
    for (int line = 0; line < 120; ++line) {
        text += "line " + std::to_string(line) + std::string(40, '.') + "\r\n";
    }
    return text;
}

// Calls whose failure the menu reports or passes over; a failed close is the fault
// matrix's, since DOS then keeps the handle.
constexpr uint16_t failingCalls[] = {0x3C, 0x3D, 0x3F, 0x40, 0x42};
constexpr uint16_t failureCodes[] = {1, 2, 3, 4, 5, 6, 200};
constexpr uint8_t noFailure = 0;

void chooseFailure(vpc::DosKernel& dos, uint8_t choice) {
    if (choice == noFailure) return;
    const std::size_t index = choice - 1u;
    const std::size_t calls = sizeof failingCalls / sizeof failingCalls[0];
    const std::size_t codes = sizeof failureCodes / sizeof failureCodes[0];
    dos.failNext(failingCalls[index % calls], failureCodes[(index / calls) % codes]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    fuzz::MenuSession session;
    support::Settings chosen;
    chosen.menuTopRow = static_cast<uint8_t>(input.byte() % 21);
    chosen.menuAttribute = input.byte();
    const uint8_t options = input.byte();
    chosen.more = [options] { residentState.OptionFlags[optBeep] = options & 0x01; };
    session.machine.dos.speech.present = (options & 0x02) == 0;
    const uint8_t readFunction = (options & 0x04) != 0 ? keyboardReadEnhanced : keyboardRead;
    const uint8_t failure = input.byte();
    session.putHostFile("A.TXT", aTxt);
    const std::string longText = longFile();
    session.putHostFile("LONG.TXT", longText);

    bool menuOpened = false;
    session.run(chosen, readFunction, [&] {
        if (!menuOpened) {  // the failures start in the menu, after the installer's search
            menuOpened = true;
            if ((options & 0x08) != 0) session.machine.dos.raiseCriticalErrors('C');
            chooseFailure(session.machine.dos, failure);
        }
        if (input.empty()) return false;
        bool needsMore = true;
        while (needsMore && !input.empty()) needsMore = session.typeKey(fuzz::nextKey(input));
        return !needsMore;  // the end is typed at once after such a last key
    });
    const std::string now = session.hostFile("A.TXT");
    EXPECT_EQ(now.substr(0, aTxt.size()), aTxt);
    EXPECT_EQ(session.hostFile("LONG.TXT").substr(0, longText.size()), longText);
    return 0;
}
