// Keys as a terminal sends them with the keyboard enhancement's flags that report every
// key, its event type, its shifted form and its text (CSI > 31 u): each key the BIOS
// word and the bytes a terminal without the flags sends; the modifier keys on their own
// and every key let go as events that are no keys.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/keys/key_decoder.h"

namespace host {
namespace {

// The number after the colon in the modifier field is the event type; 2 is a repeat and counts as
// a press. From "\x1b[1;5:2C" only the ":2" goes, while "\x1b[1;1:2A" loses its parameters too,
// because modifier 1 means none. A third field is the key's text and decides the character:
// 97;65;65 has just Caps Lock on (1 + 64), and the text 65 makes it "A".
TEST(KeyEvents, EveryKeyPressedIsTheKeyOfItsLegacyForm) {
    const struct {
        const char* name;
        std::string bytes;
        uint16_t word;
        // Empty when the bytes already are the legacy form, as for Up and Shift-F1.
        std::string legacy;  // what a child that did not ask for the flags gets
    } cases[] = {
        {"a letter", "\x1b[97u", 0x1E61, "a"},
        {"a letter held (repeat)", "\x1b[97;1:2u", 0x1E61, "a"},
        {"a capital, with its text", "\x1b[97:65;2;65u", 0x1E41, "A"},
        {"Shift-1 with its shifted key", "\x1b[49:33;2u", 0x0221, "!"},
        {"Caps Lock's capital: the text", "\x1b[97;65;65u", 0x1E41, "A"},
        {"a letter of another layout", "\x1b[252;1;252u", 0x0081, "\xc3\xbc"},
        {"Ctrl-C: no text", "\x1b[99;5u", 0x2E03, "\x03"},
        {"Alt-s", "\x1b[115;3u", 0x1F00, "\x1bs"},
        {"Enter", "\x1b[13u", 0x1C0D, "\r"},
        {"the keypad's 5", "\x1b[57404u", 0x0635, "5"},
        {"Up", "\x1b[A", 0x4800, ""},
        {"Up held", "\x1b[1;1:2A", 0x4800, "\x1b[A"},
        {"Ctrl-Right held", "\x1b[1;5:2C", 0x7400, "\x1b[1;5C"},
        {"Delete held", "\x1b[3;1:2~", 0x5300, "\x1b[3~"},
        {"Shift-Page Up held", "\x1b[5;2:2~", 0x4900, "\x1b[5;2~"},
        {"F1", "\x1b[P", 0x3B00, "\x1bOP"},
        {"F3", "\x1b[13~", 0x3D00, "\x1bOR"},
        {"F4 held", "\x1b[1;1:2S", 0x3E00, "\x1bOS"},
        {"Shift-F1 as it came", "\x1b[1;2P", 0x5400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = decodeOne(c.bytes);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->kind, KeyKind::key);
        EXPECT_EQ(key->word, c.word) << std::hex << key->word;
        // The bytes stay as they came even where the legacy form differs, so a child that did ask
        // for the flags can still be given them.
        EXPECT_EQ(key->bytes, c.bytes);
        EXPECT_EQ(key->legacyBytes, c.legacy);
    }
}

// A modifier key's own number says which key it is, and shiftFlags holds that key's flag, not the
// modifiers held: "\x1b[57447;1:3u" has modifier 1, none, yet gives right Shift, and event type 3
// makes it released. Super and Caps Lock are modifiers with flag 0. For a letter, Enter, Up or F5
// let go the kind alone says so, and released stays false.
TEST(KeyEvents, ModifierKeysAndReleasesAreNoKeys) {
    const struct {
        const char* name;
        std::string bytes;
        KeyKind kind;
        uint8_t flag;
        bool released;
    } cases[] = {
        {"left Shift pressed", "\x1b[57441u", KeyKind::modifier, shiftFlagLeftShift, false},
        {"left Shift pressed, with itself as modifier", "\x1b[57441;2u", KeyKind::modifier, shiftFlagLeftShift, false},
        {"right Shift pressed", "\x1b[57447;2u", KeyKind::modifier, shiftFlagRightShift, false},
        {"right Shift let go", "\x1b[57447;1:3u", KeyKind::modifier, shiftFlagRightShift, true},
        {"left Ctrl held", "\x1b[57442;5:2u", KeyKind::modifier, shiftFlagCtrl, false},
        {"right Alt let go", "\x1b[57449;1:3u", KeyKind::modifier, shiftFlagAlt, true},
        {"Super: no BIOS flag", "\x1b[57444u", KeyKind::modifier, 0, false},
        {"Caps Lock", "\x1b[57358u", KeyKind::modifier, 0, false},
        {"a letter let go", "\x1b[97;1:3u", KeyKind::release, 0, false},
        {"Enter let go", "\x1b[13;1:3u", KeyKind::release, 0, false},
        {"Up let go", "\x1b[1;1:3A", KeyKind::release, 0, false},
        {"F5 let go", "\x1b[15;1:3~", KeyKind::release, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = decodeOne(c.bytes);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->kind, c.kind);
        EXPECT_EQ(key->word, 0);
        EXPECT_EQ(key->shiftFlags, c.flag);
        EXPECT_EQ(key->released, c.released);
    }
}

TEST(KeyEvents, BothShiftKeysPressedAndLetGoInOneRead) {
    KeyDecoder decoder;
    decoder.feed("\x1b[57441u\x1b[57447;2u\x1b[57447;2:3u\x1b[57441;1:3u");
    // The modifier field has one Shift bit for both sides, so only 57441 and 57447 tell left from
    // right. In the third event the field is still 2, as left Shift is held, but the key let go is
    // the right one.
    const uint8_t expected[] = {shiftFlagLeftShift, shiftFlagRightShift, shiftFlagRightShift, shiftFlagLeftShift};
    const bool released[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i) {
        const auto key = decoder.next(false);
        ASSERT_TRUE(key.has_value()) << i;
        EXPECT_EQ(key->kind, KeyKind::modifier);
        EXPECT_EQ(key->shiftFlags, expected[i]);
        EXPECT_EQ(key->released, released[i]);
    }
    EXPECT_FALSE(decoder.hasPending());
}

}  // namespace
}  // namespace host
