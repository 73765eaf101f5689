// A bracketed paste in the key decoder: pieces as the bytes come, never keys, whatever
// they hold; what of a paste the menu can be typed; and the child's modes given to the
// terminal again after the host was stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/keys/key_decoder.h"
#include "host/terminal/screen/child_modes.h"

namespace host {
namespace {

// Every piece the decoder gives for the reads in `reads`, fed one after another.
std::vector<DecodedKey> decodedPieces(KeyDecoder& decoder, const std::vector<std::string>& reads) {
    // The decoder is drained after each read, with false each time, so it is never told that the
    // terminal is quiet. Bytes it still holds after the last read are not in the result; the
    // caller can ask the decoder about its state.
    std::vector<DecodedKey> pieces;
    for (const std::string& read : reads) {
        decoder.feed(read);
        while (auto key = decoder.next(false)) pieces.push_back(*key);
    }
    return pieces;
}

TEST(BracketedPaste, ComesWholeInPiecesWhateverItHoldsAndHoweverItIsSplit) {
    // Holds what would be keys outside a paste: a line feed, Alt-M and Up. It ends with "\x1b[20",
    // which starts like the closing mark; the real mark's ESC follows, so the decoder must give
    // those four bytes up as content and begin matching again.
    const std::string pasted = "pasted\nline2\x1bmXYZ\x1b[A\x1b\x1b[20";
    const std::string whole = std::string(pasteOpening) + pasted + std::string(pasteClosing);
    struct Split {
        const char* name;
        std::vector<std::string> reads;
    };
    const Split splits[] = {
        {"in one read", {whole}},
        {"the opening mark cut", {whole.substr(0, 3), whole.substr(3)}},
        {"an ESC at a read's end", {whole.substr(0, 20), whole.substr(20)}},
        {"the closing mark cut after its ESC", {whole.substr(0, whole.size() - 6), whole.substr(whole.size() - 6)}},
        {"the closing mark cut in its digits", {whole.substr(0, whole.size() - 2), whole.substr(whole.size() - 2)}},
        {"a byte a read", {}},
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        std::vector<std::string> reads = split.reads;
        // A split without reads stands for one byte a read, built here from the whole text.
        if (reads.empty())
            for (const char c : whole) reads.emplace_back(1, c);
        KeyDecoder decoder;
        const std::vector<DecodedKey> pieces = decodedPieces(decoder, reads);
        ASSERT_FALSE(pieces.empty());
        std::string joined, between;
        for (const DecodedKey& piece : pieces) {
            EXPECT_EQ(piece.kind, KeyKind::paste);
            EXPECT_EQ(piece.word, 0);
            joined += piece.bytes;
            between += pastedBytes(piece);
        }
        // How many pieces come depends on the reads, so only their joined bytes are compared:
        // bytes keeps the two marks, pastedBytes leaves them out. When there is one piece, it must
        // both open and close the paste.
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(between, pasted);
        EXPECT_TRUE(pieces.front().pasteOpens);
        EXPECT_TRUE(pieces.back().pasteCloses);
        EXPECT_FALSE(decoder.inPaste());
    }
}

TEST(BracketedPaste, KeysBeforeAndAfterItAreKeysAndAQuietTerminalEndsNoPaste) {
    KeyDecoder decoder;
    decoder.feed("a\x1b[200~x\x1b");
    EXPECT_EQ(decoder.next(false)->word, 0x1E61);
    const auto first = decoder.next(false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->bytes, "\x1b[200~x");  // the ESC may begin the closing mark
    EXPECT_FALSE(decoder.hasPending());     // nothing for the quiet to decide
    EXPECT_FALSE(decoder.next(true).has_value());
    EXPECT_TRUE(decoder.inPaste());
    // The ESC held from the first read joins m as pasted text, not Alt-M, since the paste is still
    // open. Only the closing mark ends it, and the same two bytes after the mark are a key.
    decoder.feed("m\x1b[201~\x1bm");
    const auto last = decoder.next(false);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->bytes, "\x1bm\x1b[201~");
    EXPECT_FALSE(last->pasteOpens);
    EXPECT_TRUE(last->pasteCloses);
    const auto alt = decoder.next(false);
    ASSERT_TRUE(alt.has_value());
    EXPECT_EQ(alt->kind, KeyKind::key);
    EXPECT_EQ(alt->word, 0x3200);  // Alt-M after the paste is the hot key again
}

TEST(BracketedPaste, TypesIntoTheMenuOnlyCharactersItCanShow) {
    // Starts as true so that the check below shows the call clearing it when every character can
    // be typed.
    bool leftOut = true;
    std::vector<DecodedKey> keys = pastedKeys("ab C\xc3\xa9", leftOut);
    EXPECT_FALSE(leftOut);
    std::vector<uint16_t> words;
    for (const DecodedKey& key : keys) words.push_back(key.word);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x1E61, 0x3062, 0x3920, 0x2E43, 0x0082}));

    // The line feed, ESC, carriage return, tab, DEL, \x01, a character outside code page 437 and
    // the stray byte \xff are left out, while the text around them stays: of "\x1bm" the m is
    // typed.
    keys = pastedKeys("pasted\nline2\x1bmXYZ\r\t\x7f\x01\xe6\x97\xa5\xff!", leftOut);
    EXPECT_TRUE(leftOut);
    std::string typed;
    for (const DecodedKey& key : keys) {
        EXPECT_EQ(key.kind, KeyKind::key);
        EXPECT_NE(key.word & 0xFF, 0) << std::hex << key.word;  // no extended key: no menu key
        typed += key.bytes;
    }
    EXPECT_EQ(typed, "pastedline2mXYZ!");
}

TEST(ChildModesAgain, WhatTheChildSetIsSetAgainAndNothingElse) {
    struct Case {
        const char* name;
        std::string output;
        std::string entering;
    };
    // The modes come back in an order that need not be the child's: it set 1000, 1006, 2004, 1004
    // and the result has 1000, 1004, 1006, 2004. Two keyboard pushes come back as two, both with
    // the latest flags, 3. Bold ("\x1b[1m") is no mode and gives nothing.
    const Case cases[] = {
        {"nothing set", "plain text\x1b[1m", ""},
        {"a full-screen program's modes",
         "\x1b[?1049h\x1b[?1h\x1b=\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b[?1004h",
         "\x1b[?1049h\x1b[?1h\x1b=\x1b[?1000h\x1b[?1004h\x1b[?1006h\x1b[?2004h"},
        {"set and turned off again", "\x1b[?1049h\x1b[?1002h\x1b[?2004h\x1b[?1049l\x1b[?1002l\x1b[?2004l\x1b>", ""},
        {"a scroll region, origin and insert mode, no autowrap", "\x1b[3;20r\x1b[?6h\x1b[4h\x1b[?7l",
         "\x1b[3;20r\x1b[?6h\x1b[4h\x1b[?7l"},
        {"the keyboard enhancement pushed twice", "\x1b[>1u\x1b[>3u", "\x1b[>3u\x1b[>3u"},
        {"the full reset", "\x1b[?1049h\x1b[?1000h\x1b=\x1b" "c", ""},
        {"the soft reset keeps the mouse", "\x1b[?1h\x1b=\x1b[5r\x1b[?1000h\x1b[!p", "\x1b[?1000h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildModes modes;
        modes.follow(c.output);
        EXPECT_EQ(modes.entering(), c.entering);
    }
    // One object follows both outputs, so its state carries over from call to call and the last
    // switch seen decides.
    ChildModes paste;
    paste.follow("\x1b[?2004h");
    EXPECT_TRUE(paste.bracketedPaste());
    paste.follow("\x1b[?2004l");
    EXPECT_FALSE(paste.bracketedPaste());
}

}  // namespace
}  // namespace host
