// readKey and readKeyUpper as the installer's tools use them: before the hook exists,
// straight from the BIOS.
#include <gtest/gtest.h>

#include "install/key_reading_upper.h"
#include "screen/key_reading.h"
#include "tests/support/parlotex_machine.h"

namespace {

struct UpperCase {
    uint16_t keyWord;
    uint8_t code;
    bool extended;
};

TEST(ReadKeyUpper, ConvertsTheCodeWhateverItIs) {
    const UpperCase cases[] = {
        {0x1E61, 'A', false},  // "a"
        {0x2C5A, 'Z', false},  // "Z" unchanged
        {0x0231, '1', false},
        {0x6B00, 0x4B, true},  // Alt-F4's scan code 6Bh comes back as 4Bh, the code of Left
        {0x3B00, 0x3B, true},  // F1
        {0x00E5, 0xE5, false}, // a character typed with Alt and the keypad
    };
    vpc::Machine machine;
    for (const UpperCase& c : cases) machine.keyboard.type(c.keyWord);
    std::vector<KeyRead> read;
    machine.run(image::parlotex([&] {
        for (std::size_t i = 0; i < std::size(cases); ++i) read.push_back(readKeyUpper());
    }));
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].code, cases[i].code) << "key word " << std::hex << cases[i].keyWord;
        EXPECT_EQ(read[i].extended, cases[i].extended) << "key word " << std::hex << cases[i].keyWord;
    }
}

}  // namespace
