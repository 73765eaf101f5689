// The menu's key loop on any sequence of keys, with the menu at any row, the beep on or
// off, the speech device present or not, and a file A.TXT on drive C. The keys that close
// the menu, the hot key that opens it again and TALK mode's keys come with the rest.
// After every key: the invariants of the open menu; at the end: the screen as it was, no
// file left open, A.TXT only ever appended to, and Esc still ends the menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fuzz/menu_session.h"

namespace {

const std::string aTxt = "first line\r\nsecond line\r\n\tthird\r\n";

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
    session.putHostFile("A.TXT", aTxt);

    session.run(chosen, readFunction, [&] {
        if (input.empty()) return false;
        bool needsMore = true;
        while (needsMore && !input.empty()) needsMore = session.typeKey(fuzz::nextKey(input));
        return !needsMore;  // the end is typed at once after such a last key
    });
    const std::string now = session.hostFile("A.TXT");
    EXPECT_EQ(now.substr(0, aTxt.size()), aTxt);
    return 0;
}
