// The guard between the child and libvterm: each UTF-8 character reaches libvterm whole or
// as U+FFFD, as libvterm's byte-wise decoder would draw it, however the child's writes cut
// the output, and the character a repeat draws is the last one drawn.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/screen/child_output_guard.h"

namespace host {
namespace {

const std::string replacement = "\xef\xbf\xbd";  // U+FFFD
const std::string sun = "\xe6\x97\xa5";          // 日

std::string guarded(ChildOutputGuard& guard, std::string_view bytes) {
    std::string kept;
    guard.filter(bytes, 2000, kept);
    return kept;
}

struct Case {
    const char* what;
    std::string output, kept;
};

// The output in two writes, cut at each place in turn, gives libvterm `kept`.
void keptWhereverCut(const Case& c) {
    SCOPED_TRACE(c.what);
    for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {
        ChildOutputGuard guard;
        std::string kept = guarded(guard, std::string_view(c.output).substr(0, cut));
        kept += guarded(guard, std::string_view(c.output).substr(cut));
        ASSERT_EQ(kept, c.kept) << "cut at " << cut;
    }
}

TEST(ChildOutputGuard, EachCharacterGoesOnWholeOrAsReplacementWhereverTheWritesCutIt) {
    const Case cases[] = {
        {"text and line controls", "ab\tc\r\n", "ab\tc\r\n"},
        {"whole characters of two, three and four bytes", "\xc3\xa9" + sun + "\xf0\x9f\x98\x80",
         "\xc3\xa9" + sun + "\xf0\x9f\x98\x80"},
        {"a continuation without its lead", "a\x80\xbf" "b", "a" + replacement + replacement + "b"},
        {"bytes of no UTF-8", "\xf8\xff", replacement + replacement},
        {"a lead cut short by a character", "\xe6\x97x", replacement + "x"},
        {"a lead cut short by another lead", "\xe6\xc3\xa9", replacement + "\xc3\xa9"},
        {"a lead alone before a character", "\xc3y\xe6z", replacement + "y" + replacement + "z"},
        {"a character waits over controls", "\xe6\n\x97\x07\xa5", "\n\x07" + sun},
        {"a character waits over NUL and DEL", std::string("\xe6\x00\x97\x7f\xa5", 5), std::string("\x00\x7f", 2) + sun},
        {"a character waits over an escape", "\xe6\x1b" "7\x97\xa5", "\x1b" "7\x1b[>1z" + sun},
        {"an overlong form", "\xc0\x80\xe0\x80\x80", replacement + replacement},
        {"a surrogate and a noncharacter", "\xed\xa0\x80\xef\xbf\xbe", replacement + replacement},
        {"past the last code point", "\xf4\x90\x80\x80", replacement},
        {"a C1 control is left out", "a\xc2\x85" "b\xc2\x9f", "ab"},
        {"the first character after a C1 control", "\xc2\x80\xc2\xa0", "\xc2\xa0"},
    };
    for (const Case& c : cases) keptWhereverCut(c);
}

// A repeat (CSI b) draws the last character drawn again: NUL and DEL leave it, a control
// or a C1 control ends it, a character still being read is not it yet.
TEST(ChildOutputGuard, TheRepeatedCharacterIsTheLastOneDrawn) {
    const std::string repeat = "\x1b[2\x18";  // libvterm is given CAN in the final's place
    const Case cases[] = {
        {"a letter", "ab\x1b[2b", "ab" + repeat + "bb"},
        {"a letter before NUL and DEL", std::string("a\x00\x7f\x1b[2b", 7), std::string("a\x00\x7f", 3) + repeat + "aa"},
        {"a wide character", sun + "\x1b[2b", sun + repeat + sun + sun},
        {"a replaced byte", "\xff\x1b[2b", replacement + repeat + replacement + replacement},
        {"nothing after a control", "a\r\x1b[2b", "a\r" + repeat},
        {"nothing after a C1 control", "a\xc2\x85\x1b[2b", "a" + repeat},
        {"the character before one still being read", "a\xe6\x1b[2b\x97\xa5", "a" + repeat + "aa" + sun},
    };
    for (const Case& c : cases) keptWhereverCut(c);
}

// A long write is read in pieces: a character is whole wherever it stands in one, and one
// waiting over a control there goes on waiting.
TEST(ChildOutputGuard, ALongWriteKeepsEveryCharacterWhole) {
    for (std::size_t before = 1000; before < 1100; ++before) {
        SCOPED_TRACE(before);
        ChildOutputGuard guard;
        const std::string text(before, 'a');
        EXPECT_EQ(guarded(guard, text + sun + "\xe6\x97\n\xa5" + text), text + sun + "\n" + sun + text);
        EXPECT_EQ(guarded(guard, text + "\xc3\xa9\x80" + text), text + "\xc3\xa9" + replacement + text);
    }
}

}  // namespace
}  // namespace host
