// The key decoder's table: the bytes terminals send for each key, the BIOS key word
// and Shift state they become, and bytes that are not keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/terminal/keys/key_decoder.h"

namespace host {
namespace {

// One row of the table: the bytes a terminal sends, and the BIOS word and Shift state they must
// decode to. The word has the scan code in its high byte and the character in its low byte, so "a"
// is 0x1E61: scan code 0x1E, character 0x61. The low byte is 0 for keys with no character, such as
// Up at 0x4800.
struct KeyCase {
    const char* name;
    std::string bytes;
    uint16_t word;
    uint8_t flags;
};

// A modifier parameter is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4: in "\x1b[21;5~" the 5 is 1 +
// 4, so F10 comes with Ctrl. Keep literals such as "\x1b" "1" in two parts: a hex escape takes
// every hex digit after it, so joined they would be one escape too large for a char.
const KeyCase keyCases[] = {
    {"letter", "a", 0x1E61, 0},
    {"capital letter with Shift", "M", 0x324D, shiftFlagLeftShift},
    {"digit", "7", 0x0837, 0},
    {"shifted symbol", "?", 0x353F, shiftFlagLeftShift},
    {"space", " ", 0x3920, 0},
    {"Enter", "\r", 0x1C0D, 0},
    {"Ctrl-Enter", "\n", 0x1C0A, shiftFlagCtrl},
    {"Tab", "\t", 0x0F09, 0},
    {"Backspace as DEL", "\x7f", 0x0E08, 0},
    {"Backspace as BS", "\b", 0x0E08, 0},
    {"Ctrl-A", "\x01", 0x1E01, shiftFlagCtrl},
    {"Alt-M", "\x1bm", 0x3200, shiftFlagAlt},
    {"Alt-Shift-W", "\x1bW", 0x1100, shiftFlagAlt | shiftFlagLeftShift},
    {"Alt-1", "\x1b" "1", 0x7800, shiftFlagAlt},
    {"Alt-0", "\x1b" "0", 0x8100, shiftFlagAlt},
    {"Alt-minus", "\x1b-", 0x8200, shiftFlagAlt},
    {"Alt-Enter", "\x1b\r", 0x1C00, shiftFlagAlt},
    {"Alt-Backspace", "\x1b\x7f", 0x0E00, shiftFlagAlt},
    {"Alt-slash", "\x1b/", 0x3500, shiftFlagAlt},
    {"Up", "\x1b[A", 0x4800, 0},
    {"Down in application mode", "\x1bOB", 0x5000, 0},
    {"Right", "\x1b[C", 0x4D00, 0},
    {"Left", "\x1b[D", 0x4B00, 0},
    {"Home", "\x1b[H", 0x4700, 0},
    {"End", "\x1b[F", 0x4F00, 0},
    {"Home as 1~", "\x1b[1~", 0x4700, 0},
    {"End as 4~", "\x1b[4~", 0x4F00, 0},
    {"Insert", "\x1b[2~", 0x5200, 0},
    {"Delete", "\x1b[3~", 0x5300, 0},
    {"PgUp", "\x1b[5~", 0x4900, 0},
    {"PgDn", "\x1b[6~", 0x5100, 0},
    {"F1 as SS3", "\x1bOP", 0x3B00, 0},
    {"F4 as SS3", "\x1bOS", 0x3E00, 0},
    {"F1 on the Linux console", "\x1b[[A", 0x3B00, 0},
    {"F5", "\x1b[15~", 0x3F00, 0},
    {"F6", "\x1b[17~", 0x4000, 0},
    {"F9", "\x1b[20~", 0x4300, 0},
    {"F10", "\x1b[21~", 0x4400, 0},
    {"F11", "\x1b[23~", 0x8500, 0},
    {"F12", "\x1b[24~", 0x8600, 0},
    {"Shift-F1", "\x1b[1;2P", 0x5400, shiftFlagLeftShift},
    {"Ctrl-F10", "\x1b[21;5~", 0x6700, shiftFlagCtrl},
    {"Alt-F12", "\x1b[24;3~", 0x8C00, shiftFlagAlt},
    {"Shift-Up keeps its word", "\x1b[1;2A", 0x4800, shiftFlagLeftShift},
    {"Ctrl-Left", "\x1b[1;5D", 0x7300, shiftFlagCtrl},
    {"Ctrl-PgDn", "\x1b[6;5~", 0x7600, shiftFlagCtrl},
    {"Shift-Tab", "\x1b[Z", 0x0F00, shiftFlagLeftShift},
    {"a code page 437 letter in UTF-8", "\xc3\xa9", 0x0082, 0},
    {"a frame character in UTF-8", "\xe2\x95\x90", 0x00CD, 0},
};

// `bytes` decoded alone: the key with `word` and `flags`, its bytes as they came (what the
// child gets when the key is not consumed). Nullopt, a failure recorded, when it is none.
std::optional<DecodedKey> decodedAsKey(const std::string& bytes, uint16_t word, uint8_t flags) {
    const auto key = decodeOne(bytes);
    // EXPECT records the failure and goes on, since gtest's ASSERT macros cannot be used in a
    // function that returns a value; the return below then keeps the empty optional from being
    // dereferenced.
    EXPECT_TRUE(key.has_value());
    if (!key) return std::nullopt;
    EXPECT_EQ(key->kind, KeyKind::key);
    EXPECT_EQ(key->word, word) << std::hex << key->word;
    EXPECT_EQ(key->shiftFlags, flags);
    EXPECT_EQ(key->bytes, bytes);
    return key;
}

TEST(KeyDecoder, EachKeyOfTheTable) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        decodedAsKey(c.bytes, c.word, c.flags);
    }
}

// While the menu is open the terminal is asked for unambiguous keys (CSI code ; modifiers
// u): each is the key of its legacy form.
TEST(KeyDecoder, UnambiguousKeysAreTheKeysOfTheirLegacyForm) {
    // The first number is the unshifted character: "\x1b[119;4u" is w with 4 = 1 + Shift 1 + Alt
    // 2, hence 0x1100 and the legacy "\x1bW". 65 is 1 + 64, Caps Lock alone, which leaves Esc as
    // it is. 233 is é in Unicode, so the word holds 0x82 from code page 437 while the legacy bytes
    // are UTF-8. Alt-Esc loses its Alt in both the flags and the legacy bytes.
    const struct {
        const char* name;
        std::string bytes;
        uint16_t word;
        uint8_t flags;
        std::string legacy;  // what the child gets, unless it asked for this form
    } cases[] = {
        {"Esc", "\x1b[27u", 0x011B, 0, "\x1b"},
        {"Alt-Esc is Esc", "\x1b[27;3u", 0x011B, 0, "\x1b"},
        {"Alt-R", "\x1b[114;3u", 0x1300, shiftFlagAlt, "\x1br"},
        {"Alt-Shift-W", "\x1b[119;4u", 0x1100, shiftFlagAlt | shiftFlagLeftShift, "\x1bW"},
        {"Alt-minus", "\x1b[45;3u", 0x8200, shiftFlagAlt, "\x1b-"},
        {"Ctrl-C", "\x1b[99;5u", 0x2E03, shiftFlagCtrl, "\x03"},
        {"Enter", "\x1b[13u", 0x1C0D, 0, "\r"},
        {"Ctrl-Enter", "\x1b[13;5u", 0x1C0A, shiftFlagCtrl, "\n"},
        {"Alt-Enter", "\x1b[13;3u", 0x1C00, shiftFlagAlt, "\x1b\r"},
        {"Tab", "\x1b[9u", 0x0F09, 0, "\t"},
        {"Shift-Tab", "\x1b[9;2u", 0x0F00, shiftFlagLeftShift, "\x1b[Z"},
        {"Backspace", "\x1b[127u", 0x0E08, 0, "\x7f"},
        {"Alt-Backspace", "\x1b[127;3u", 0x0E00, shiftFlagAlt, "\x1b\x7f"},
        {"a letter with its alternate code", "\x1b[97:65;2u", 0x1E41, shiftFlagLeftShift, "A"},
        {"a code page 437 letter", "\x1b[233u", 0x0082, 0, "\xc3\xa9"},
        {"Caps Lock on does not change the key", "\x1b[27;65u", 0x011B, 0, "\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nullopt means the helper has already recorded a failure, so the loop just goes on to the
        // next row.
        if (const auto key = decodedAsKey(c.bytes, c.word, c.flags)) {
            EXPECT_EQ(key->legacyBytes, c.legacy);
        }
    }
    // Whole at once, without the wait a lone ESC needs.
    KeyDecoder decoder;
    decoder.feed("\x1b[27u");
    const auto esc = decoder.next(false);
    ASSERT_TRUE(esc.has_value());
    EXPECT_EQ(esc->word, 0x011B);
    EXPECT_FALSE(decoder.hasPending());
}

TEST(KeyDecoder, BytesThatAreNoKeyPassAsTheyCameOrAreTheTerminalsAnswers) {
    const struct {
        const char* name;
        std::string bytes;
        KeyKind kind;
    } cases[] = {
        {"character outside code page 437", "\xe6\x97\xa5", KeyKind::unknown},
        {"mouse report", "\x1b[<0;12;5M", KeyKind::unknown},
        {"unknown tilde key", "\x1b[99~", KeyKind::unknown},
        {"cursor position report", "\x1b[24;80R", KeyKind::report},
        {"device attributes", "\x1b[?62;22c", KeyKind::report},
        {"secondary device attributes", "\x1b[>41;320;0c", KeyKind::report},
        {"status report", "\x1b[0n", KeyKind::report},
        {"keyboard enhancement report", "\x1b[?1u", KeyKind::report},
        {"a key of the private area, with no text (F13)", "\x1b[57376u", KeyKind::unknown},
        {"mode report", "\x1b[4;2$y", KeyKind::report},
        {"setting answer", "\x1bP1$r0m\x1b\\", KeyKind::report},
        {"version answer", "\x1bP>|xterm(388)\x1b\\", KeyKind::report},
        {"colour answer", "\x1b]11;rgb:0000/0000/0000\x07", KeyKind::report},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = decodeOne(c.bytes);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->kind, c.kind);
        EXPECT_EQ(key->word, 0);
        EXPECT_EQ(key->bytes, c.bytes);
    }
}

TEST(KeyDecoder, AnEscapeWaitsForTheTerminalToGoQuiet) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.next(false).has_value());  // could be the start of Alt-M or F10
    // True says the terminal has gone quiet, so nothing more will complete a sequence and the held
    // ESC is the Esc key.
    const auto esc = decoder.next(true);
    ASSERT_TRUE(esc.has_value());
    EXPECT_EQ(esc->word, 0x011B);
    EXPECT_FALSE(decoder.hasPending());
}

TEST(KeyDecoder, KeysSplitAcrossReadsAndSeveralInOneRead) {
    KeyDecoder decoder;
    // This may still become Insert ("\x1b[2~") or F10 ("\x1b[21~"), so it is held.
    decoder.feed("\x1b[2");
    EXPECT_FALSE(decoder.next(false).has_value());
    // The held bytes and "1~" make "\x1b[21~"; x and "\x1bm" follow whole, and \xc3 is the first
    // of two UTF-8 bytes, kept until \xbc completes U+00FC, 0x81 in code page 437.
    decoder.feed("1~x\x1bm\xc3");
    EXPECT_EQ(decoder.next(false)->word, 0x4400);  // F10
    EXPECT_EQ(decoder.next(false)->word, 0x2D78);  // x
    EXPECT_EQ(decoder.next(false)->word, 0x3200);  // Alt-M
    EXPECT_FALSE(decoder.next(false).has_value());  // half a UTF-8 character
    decoder.feed("\xbc");
    EXPECT_EQ(decoder.next(false)->word, 0x0081);  // ü
}

TEST(KeyDecoder, EscapeBeforeEscapeIsTheEscKeyFirst) {
    KeyDecoder decoder;
    // The second ESC settles the first without a quiet terminal: it is a key by itself, not Alt
    // with Up. Only that one byte is taken, so the second ESC is still there to begin "\x1b[A".
    decoder.feed("\x1b\x1b[A");
    const auto first = decoder.next(false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->word, 0x011B);
    EXPECT_EQ(first->bytes, "\x1b");
    EXPECT_EQ(decoder.next(false)->word, 0x4800);
}

}  // namespace
}  // namespace host
