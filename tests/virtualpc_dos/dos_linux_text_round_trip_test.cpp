// Linux text as a terminal shows it and as its user keeps it: a tab reads as the blanks
// up to the next multiple of 8, and the characters the PC has no glyph for are told to a
// host that keeps them, which gives them back when the text is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_drive.h"

namespace vpc::testing {
namespace {

class LinuxTextRoundTrip : public DosKernelTest {
  protected:
    LinuxTextRoundTrip() { dos.setTextStyle(TextStyle::linuxText); }
};

TEST_F(LinuxTextRoundTrip, ATabReadsAsTheBlanksToTheNextMultipleOf8) {
    const struct {
        const char* file;
        const char* read;
    } cases[] = {
        {"a\tb\n", "a       b\n"},
        {"\tx", "        x"},
        {"abcdefgh\tx\n", "abcdefgh        x\n"},
        {"ab\n\tc\r\n", "ab\n        c\r\n"},       // each line has its own columns
        {"\xc3\xa9\tb", "\x82       b"},             // é is one column
        {"\xe4\xb8\xad\t|", "?       |"},             // so is a character without a glyph
        {"a\t\tb", "a               b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        putFile("T.TXT", c.file);
        const uint16_t handle = openOk("T.TXT", dosAccessRead);
        EXPECT_EQ(readAll(handle), c.read);
        const DosResult end = dos.seek(handle, dosSeekFromEnd, 0);
        EXPECT_EQ(end.ax, std::string(c.read).size());
        dos.close(handle);
    }
}

TEST_F(LinuxTextRoundTrip, APositionInsideATabReadsTheRestOfItsBlanks) {
    std::string file, seen;
    for (int line = 0; line < 3000; ++line) {  // past the checkpoints
        file += "x\ty\n";
        seen += "x       y\n";
    }
    putFile("T.TXT", file);
    const uint16_t handle = openOk("T.TXT", dosAccessRead);
    for (const uint32_t at : {3u, 20000u, 29990u, 4u}) {
        dos.seek(handle, dosSeekFromStart, at);
        std::string got(12, '\0');
        const DosResult read = dos.read(handle, got.data(), 12);
        got.resize(read.ax);
        EXPECT_EQ(got, seen.substr(at, 12)) << "from " << at;
    }
}

TEST_F(LinuxTextRoundTrip, StandInsAreToldWithWhatTheyStandForAndWrittenBack) {
    std::vector<StandIn> told;
    const uint8_t* toldBuffer = nullptr;
    dos.standInsRead = [&](const uint8_t* buffer, uint16_t, const std::vector<StandIn>& standIns) {
        toldBuffer = buffer;
        told = standIns;
    };
    putFile("IN.TXT", "x\xe4\xb8\xad?y\xf0\x9f\x98\x80\n");  // x中?y😀: a real "?" is no stand-in
    char buffer[32] = {};
    const uint16_t handle = openOk("IN.TXT", dosAccessRead);
    ASSERT_EQ(dos.read(handle, buffer, sizeof buffer).ax, 6);
    EXPECT_EQ(std::string(buffer, 6), "x??y?\n");
    EXPECT_EQ(toldBuffer, reinterpret_cast<const uint8_t*>(buffer));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].offset, 1);
    EXPECT_EQ(told[0].text, "\xe4\xb8\xad");
    EXPECT_EQ(told[1].offset, 4);
    EXPECT_EQ(told[1].text, "\xf0\x9f\x98\x80");

    dos.textsOfWrite = [](std::string_view bytes) {
        std::vector<std::string> texts(bytes.size());
        texts[1] = "\xe4\xb8\xad";
        return texts;
    };
    const uint16_t out = createOk("OUT.TXT");
    EXPECT_EQ(writeText(out, "x??\r\n"), 5);
    dos.close(out);
    EXPECT_EQ(readHostFile(onDisk("OUT.TXT")), "x\xe4\xb8\xad?\n");
}

}  // namespace
}  // namespace vpc::testing
