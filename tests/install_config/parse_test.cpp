// The configuration file's lines: what each accepted line stores, and every refusal with
// its message, exit code 1 and the file left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config_machine.h"
#include "platform/services.h"

namespace config {
namespace {

// The built-in values, which the sample file must reproduce.
const ResidentState defaults{};

// These follow the layout of sampleLines(): one magic line, 8 option lines, 20 key values, the
// count, the name, the control strings. A line added there shifts the indexes here.
constexpr int firstOptionLine = 1;  // 0-based indexes into sampleLines()
constexpr int firstKeyLine = 9;
constexpr int countLine = 29;
constexpr int nameLine = 30;
constexpr int firstControlLine = 31;

// Replaces a line and adds none, so the index must lie within the sample and the lines around it
// stay valid.
std::string withLine(int index, const std::string& text) {
    std::vector<std::string> lines = sampleLines();
    lines[index] = text;
    return joined(lines);
}

// The sample's first `count` lines.
std::string firstLines(int count, const std::string& lineEnd = "\r\n") {
    // Meant for counts up to the sample's 37 lines; a larger one would add empty lines.
    std::vector<std::string> lines = sampleLines();
    lines.resize(count);
    return joined(lines, lineEnd);
}

// The sample with its closing line padded so that the file has exactly `size` bytes.
std::string sampleOfSize(std::size_t size) {
    std::string text = firstLines(countLine + 7);
    text += std::string(size - text.size() - 2, 'x') + "\r\n";
    return text;
}

// The sample up to the count line, then `count` and the lines after it.
std::string withEntries(const std::string& count, const std::vector<std::string>& after) {
    // Cuts off the sample's count and what follows it, so `after` has to bring its own closing
    // line if the file is to be accepted.
    std::vector<std::string> lines = sampleLines();
    lines.resize(countLine);
    lines.push_back(count);
    lines.insert(lines.end(), after.begin(), after.end());
    return joined(lines);
}

class Parse : public ConfigMachine {
  protected:
    // The program exits after a refusal as well as after an accepted file, so `returned` is what
    // tells them apart. An accepted file also prints nothing.
    void expectAccepted(const Search& result, const std::string& what) {
        EXPECT_EQ(result.program.how, vpc::ProgramEnd::exited) << what;
        EXPECT_TRUE(result.returned) << what << ": " << result.program.output;
        EXPECT_EQ(result.program.output, "") << what;
        EXPECT_TRUE(result.open.empty()) << what << ": the file is closed";
    }
};

TEST_F(Parse, TheSampleGivesTheBuiltInDefaultsWhateverItsLineEnds) {
    const std::string crLf = joined(sampleLines());
    // The closing line has to be there, but it may lack its line end or be followed by a blank
    // line.
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"CR LF", crLf},
        {"LF only: an entry ended by its LF leaves the next line alone",
         joined(sampleLines(), "\n")},
        {"last line without its line end", crLf.substr(0, crLf.size() - 2)},
        {"a blank closing line", crLf + "\r\n"},
    };
    for (const auto& file : files) {
        const Search result = parse(file.bytes);
        expectAccepted(result, file.what);
        EXPECT_EQ(optionFlags(result.state), optionFlags(defaults)) << file.what;
        EXPECT_EQ(keyTable(result.state), keyTable(defaults)) << file.what;
        EXPECT_STREQ(result.state.speechDeviceName, "st") << file.what;
        EXPECT_EQ(controlStrings(result.state), controlStrings(defaults)) << file.what;
        EXPECT_STREQ(result.state.configPath, "C:\\PARLOTEX") << file.what;
        // The parse must leave the file's bytes alone, with whichever line ends it has.
        EXPECT_EQ(onDisk('C', "PARLOTEX"), file.bytes) << file.what;
    }
}

// Each case replaces one line of the sample and checks the field that this line sets.
TEST_F(Parse, AcceptedLinesStoreWhatTheirFirstCharactersSay) {
    using State = const ResidentState&;
    const struct {
        const char* what;
        int line;
        // A std::string and not a C string, because one case has a NUL inside its line.
        std::string text;
        // In an option line the four characters after the dot are bits 3 to 0 and those before it
        // have no effect: "----.+++-" is 8 + 4 + 2 = 14, and "*-+-.*-*+" is 8 + 2 + 1 = 11. In a
        // number commas are skipped, so "2,5" is 25, and 4294967297 is 2^32 + 1 and wraps to 1.
        std::function<void(State)> check;
    } cases[] = {
        {"only the ninth character switches", firstOptionLine, "++++.---+",
         [](State s) { EXPECT_EQ(s.OptionFlags[0], 1); }},
        {"the four after the dot, first as bit 3", firstOptionLine, "----.+++-",
         [](State s) { EXPECT_EQ(s.OptionFlags[0], 14); }},
        {"* is on like +", firstOptionLine + 7, "*-+-.*-*+",
         [](State s) { EXPECT_EQ(s.OptionFlags[7], 11); }},
        {"text after the flags", firstOptionLine + 6, "----.---- no beep",
         [](State s) { EXPECT_EQ(s.OptionFlags[optBeep], 0); }},
        {"blanks, a comma inside, a comment", firstKeyLine, "   2,5  comment",
         [](State s) { EXPECT_EQ(s.KeyTable[0], 25); }},
        {"a comma and a blank end the number", firstKeyLine, "25, 17",
         [](State s) { EXPECT_EQ(s.KeyTable[0], 25); }},
        {"tabs before, commas anywhere after the first digit", firstKeyLine + 19, "\t\t4,,9,",
         [](State s) { EXPECT_EQ(s.KeyTable[19], 49); }},
        {"the largest value", firstKeyLine + 4, "255",
         [](State s) { EXPECT_EQ(s.KeyTable[4], 255); }},
        {"32-bit wrap", firstKeyLine + 1, "4294967297",
         [](State s) { EXPECT_EQ(s.KeyTable[1], 1); }},
        {"a NUL after the number", firstKeyLine + 2, std::string("33\0x", 4),
         [](State s) { EXPECT_EQ(s.KeyTable[2], 33); }},
        {"an apostrophe ends the name", nameLine, "st'speech thing",
         [](State s) { EXPECT_STREQ(s.speechDeviceName, "st"); }},
        {"seven characters at most", nameLine, "TWELVELETTER",
         [](State s) { EXPECT_STREQ(s.speechDeviceName, "TWELVEL"); }},
        {"a blank first gives an empty name", nameLine, " st",
         [](State s) { EXPECT_STREQ(s.speechDeviceName, ""); }},
        {"a tab ends the name", nameLine, "a\tb",
         [](State s) { EXPECT_STREQ(s.speechDeviceName, "a"); }},
        {"bytes above 7Fh belong to the name", nameLine, "\xE9t\xFF",
         [](State s) { EXPECT_STREQ(s.speechDeviceName, "\xE9t\xFF"); }},
        {"a control string with a comment", firstControlLine, "SV2'voice 2",
         [](State s) { EXPECT_EQ(controlStrings(s)[0], "SV2"); }},
        {"an empty control string keeps its slot", firstControlLine + 1, "",
         [](State s) {
             // The empty line takes the second slot, so TTD stays in the third and does not move
             // up. The five slots that the count does not reach are empty.
             EXPECT_EQ(controlStrings(s),
                       (std::vector<std::string>{"SV2", "", "TTD", "CRE", "FLU", "", "", "", "", ""}));
         }},
        {"a control string of seven", firstControlLine + 4, "ABCDEFGHI",
         [](State s) { EXPECT_EQ(controlStrings(s)[4], "ABCDEFG"); }},
    };
    for (const auto& c : cases) {
        const Search result = parse(withLine(c.line, c.text));
        expectAccepted(result, c.what);
        c.check(result.state);
    }
}

// The count includes the device name: 1 is the name alone, 2 the name and one string, 10 the name
// and nine strings.
TEST_F(Parse, TheCountSaysHowManyEntriesReplaceTheBuiltInOnes) {
    const std::vector<std::string> nine = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"};
    // Ten entries and the closing line "end", which the count does not include.
    std::vector<std::string> ten = {"dev"};
    ten.insert(ten.end(), nine.begin(), nine.end());
    ten.push_back("end");
    // There are ten slots but at most nine strings, so the last slot is expected to be empty.
    std::vector<std::string> allNine = nine;
    allNine.push_back("");

    const struct {
        const char* what;
        std::string bytes;
        const char* name;
        std::vector<std::string> strings;
    } cases[] = {
        {"count 0: no name, no strings", withEntries("0", {"end"}), "",
         std::vector<std::string>(10)},
        {"count 1: the name only", withEntries("1", {"speech", "end"}), "speech",
         std::vector<std::string>(10)},
        {"count 2 with a comment", withEntries(" 2 entries", {"st", "SV2", "end"}), "st",
         {"SV2", "", "", "", "", "", "", "", "", ""}},
        {"count 10: the name and nine strings", withEntries("10", ten), "dev", allNine},
    };
    for (const auto& c : cases) {
        const Search result = parse(c.bytes);
        expectAccepted(result, c.what);
        EXPECT_STREQ(result.state.speechDeviceName, c.name) << c.what;
        EXPECT_EQ(controlStrings(result.state), c.strings) << c.what;
        // Looks behind the length too, where controlStrings does not reach: after "SV2" the bytes
        // from index 3 on must be zero, or the rest of a longer built-in string would remain.
        for (const ControlString& slot : result.state.speechControlStrings) {
            for (std::size_t at = slot.length; at < sizeof slot.text; ++at)
                EXPECT_EQ(slot.text[at], 0) << c.what << ": nothing of the built-in strings stays";
        }
    }
}

// The upper limit itself is accepted; one byte more is refused in the table of the next test,
// which also shows 100 bytes passing the size check.
TEST_F(Parse, SizesFrom100To10000BytesAreRead) {
    const Search largest = parse(sampleOfSize(10000));
    expectAccepted(largest, "10,000 bytes");
    EXPECT_EQ(controlStrings(largest.state), controlStrings(defaults));
}

// Many cases sit just past a limit or break one rule in an otherwise valid file, so that the
// message shows which check refused it.
TEST_F(Parse, RefusedFilesEndWithTheirMessageAndStayAsTheyWere) {
    const std::string sample = joined(sampleLines());
    // Also the answer when the last entry has no line after it, even if the count itself was
    // satisfied.
    const std::string notEnough = "Not enough lines exist in PARLOTEX\r\n";
    const std::string option = "+-+-.-*-- type of line expected here.\r\n";
    const std::string key = "The redefinition key values are 0 - 255 only\r\n";
    const std::string tooMany = "No more than 10 allowed here\r\n";
    // The order of the checks shows in the messages. The size comes before the magic, and the
    // magic before the version: "PX 0000" passes the first two and fails at the third. On the last
    // line, 65536 is refused as too many, whereas 11 is refused for the line that does not follow.
    const struct {
        const char* what;
        // "25,17" is read as 2517 because the comma is skipped, and 4294967552 wraps to 256, one
        // above the largest key value. A count of 65,536 would be 0 in 16 bits, so its refusal
        // shows that the whole number is checked.
        std::string bytes;
        // A line without a number gets the message of its range check: an empty key line that of
        // the 0 - 255 range, an empty count line that of the limit of 10.
        std::string message;
    } cases[] = {
        {"99 bytes", sample.substr(0, 99), "This is under 100 bytes in length\r\n"},
        {"empty", "", "This is under 100 bytes in length\r\n"},
        {"100 bytes pass the size check", sample.substr(0, 100), notEnough},
        {"10,001 bytes", sampleOfSize(10001), "This is over 10,000 bytes in length\r\n"},
        {"20,000 bytes", sampleOfSize(20000), "This is over 10,000 bytes in length\r\n"},
        {"another magic", withLine(0, "PY0000"), "This is not a PARLOTEX file\r\n"},
        {"the magic in lower case", withLine(0, "px0000"), "This is not a PARLOTEX file\r\n"},
        {"the magic not at the start", withLine(0, " PX0000"), "This is not a PARLOTEX file\r\n"},
        {"another version", withLine(0, "PX0001"), "This is not the correct version\r\n"},
        {"a blank before the version", withLine(0, "PX 0000"), "This is not the correct version\r\n"},
        {"a blank among the nine", withLine(firstOptionLine, "----.--- "), option},
        {"a comma for the dot", withLine(firstOptionLine + 3, "----,----"), option},
        {"eight characters", withLine(firstOptionLine, "----.---"), option},
        {"an empty option line", withLine(firstOptionLine + 7, ""), option},
        {"another flag character", withLine(firstOptionLine, "--x-.----"), option},
        {"a key of 256", withLine(firstKeyLine, "256"), key},
        {"a comma alone between two numbers", withLine(firstKeyLine, "25,17"), key},
        {"wrapped to 256", withLine(firstKeyLine, "4294967552"), key},
        {"an empty key line", withLine(firstKeyLine + 3, ""), key},
        {"a key line of text", withLine(firstKeyLine + 3, "Alt-C"), key},
        {"a comma before the digits", withLine(firstKeyLine, ",5"), key},
        {"a count of 11", withLine(countLine, "11"), tooMany},
        {"a count of 65,536", withLine(countLine, "65,536"), tooMany},
        {"an empty count line", withLine(countLine, ""), tooMany},
        {"a control character for a count", withLine(countLine, "\x05"), tooMany},
        {"a count of 65,536 on the last line", firstLines(countLine) + "65536", tooMany},
        {"a count of 11 on the last line", firstLines(countLine) + "11", notEnough},
        {"nothing after the last entry", firstLines(countLine + 7), notEnough},
        {"nothing after the last entry, LF only", firstLines(countLine + 7, "\n"), notEnough},
        {"nothing after a count of 0", firstLines(countLine) + "0\r\n", notEnough},
        {"cut after the tenth key line", firstLines(firstKeyLine + 10), notEnough},
        {"a NUL starting a line", withLine(firstKeyLine + 5, std::string("\0 5", 3)), notEnough},
    };
    // The cases share one machine, as parse writes the file anew for each of them.
    for (const auto& c : cases) {
        const Search result = parse(c.bytes);
        EXPECT_EQ(result.program.how, vpc::ProgramEnd::exited) << c.what;
        EXPECT_EQ(result.program.exitCode, 1) << c.what;
        EXPECT_EQ(result.program.output, c.message) << c.what;
        EXPECT_FALSE(result.returned) << c.what << ": the installation does not go on";
        // A refused file must not be changed either.
        EXPECT_EQ(onDisk('C', "PARLOTEX"), c.bytes) << c.what;
    }
}

TEST_F(Parse, AFailedReadEndsWithTheMessageForItsDosError) {
    // Four errors have a text of their own. The invalid handle and error 1 stand for the rest,
    // which share the unknown-error text.
    const struct {
        uint16_t error;
        const char* message;
    } cases[] = {
        {dosFileNotFound, "No such file was found\r\n"},
        {dosPathNotFound, "No such path present\r\n"},
        {dosNoHandleLeft, "No more handle\r\n"},
        {dosAccessDenied, "No file access allowed\r\n"},
        {dosInvalidHandle, "Unknown disk error occurred\r\n"},
        {1, "Unknown disk error occurred\r\n"},
    };
    const std::string sample = joined(sampleLines());
    // Written once, with valid contents: the errors are made by the machine, so a refusal here
    // cannot come from the file itself.
    put('C', "PARLOTEX", sample);
    for (const auto& c : cases) {
        // 3Fh is the DOS function that reads from a handle, so even "No such file was found" is
        // provoked at the read, with the file in place. It is set again before each search.
        machine.dos.failNext(0x3F, c.error);
        const Search result = search();
        EXPECT_EQ(result.program.exitCode, 1) << c.error;
        EXPECT_EQ(result.program.output, c.message) << c.error;
        // The search must not go on to install with a file it could not read.
        EXPECT_FALSE(result.returned) << c.error;
    }
    EXPECT_EQ(onDisk('C', "PARLOTEX"), sample);
}

}  // namespace
}  // namespace config
