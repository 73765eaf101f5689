// Every example of the user manual, run on the virtual PC as the manual shows it: the
// command lines with the output they print and their exit codes, and the lines that the
// menu sends to printers and modems.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/resident_state.h"
#include "install/start.h"
#include "tests/manual/manual_examples.h"
#include "tests/support/parlotex_machine.h"

namespace {

using manual::DosExample;
using manual::MenuExample;
using manual::SettingsExample;
using manual::StampExample;

// Takes the examples found in the user manual as test parameters and plays them on the virtual PC.
// Four suites cover command lines with their output, installation settings, date and time stamps,
// and text sent to printers or serial ports. The command and settings tests collect their
// differences in one string, and this function reports it with the example's line in the manual,
// so that one failure shows everything that is wrong with an example. A last test checks the
// extraction, because a suite can only test the examples it is given.
void reportDifferences(int line, const std::string& differences) {
    if (!differences.empty()) ADD_FAILURE() << "manual.md line " << line << ":\n" << differences;
}

// The output as lines, CR LF or a last line without it.
std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find("\r\n", at);
        // Text after the last CR LF counts as a line of its own: "a\r\nb" gives "a" and "b", while
        // "a\r\n" gives just "a". Empty output gives no lines.
        if (end == std::string::npos) {
            lines.push_back(output.substr(at));
            break;
        }
        lines.push_back(output.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string shown(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += support::readable(line) + "\n";
    return all;
}

// What differs between a command's output and the manual's, or nothing.
std::string outputDifference(const manual::DosCommand& command, const std::string& output) {
    const std::vector<std::string> actual = outputLines(output);
    const std::vector<std::string>& expected = command.output;
    // When the manual breaks off its listing, further output is allowed, but the lines it does
    // show must all be there.
    const bool countFits = command.restUnchecked ? actual.size() >= expected.size()
                                                 : actual.size() == expected.size();
    std::size_t firstDifference = 0;
    while (firstDifference < expected.size() && firstDifference < actual.size() &&
           actual[firstDifference] == expected[firstDifference]) {
        ++firstDifference;
    }
    // Equal beginnings are not enough: surplus lines also leave firstDifference at
    // expected.size(), and then countFits decides.
    if (countFits && firstDifference == expected.size()) return {};
    return "PARLOTEX" + command.tail + " printed (line " + std::to_string(firstDifference + 1) +
           " differs):\n" + shown(actual) + "the manual shows:\n" + shown(expected) +
           (command.restUnchecked ? "...\n" : "");
}

class ManualDosExample : public ::testing::TestWithParam<DosExample> {
  protected:
    ~ManualDosExample() override {
        // The path stays empty for examples without a configuration file, which never create a
        // folder.
        if (!drive.empty()) std::filesystem::remove_all(drive);
    }

    // Drive C: with the example's configuration file, the current drive.
    void putSampleOnDriveC(const DosExample& example) {
        // The random number keeps tests that run at the same time out of each other's folders.
        drive = std::filesystem::temp_directory_path() /
                ("parlotex-manual-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(drive);
        // Binary mode writes the line ends unchanged. The stream is a temporary, so the file is
        // closed at the end of this statement, before the program opens it.
        std::ofstream(drive / "PARLOTEX", std::ios::binary) << manual::changedSample(example);
        machine.dos.mount('C', drive);
        machine.dos.setCurrentDrive('C');
    }

    std::filesystem::path drive;
    vpc::Machine machine;
};

TEST_P(ManualDosExample, PrintsWhatTheManualShows) {
    const DosExample& example = GetParam();
    if (!example.sampleChanges.empty()) putSampleOnDriveC(example);
    // All keys are typed before the first command; those it does not read remain for the next.
    for (const uint16_t key : example.keys) machine.keyboard.type(key);
    std::string differences;
    // The commands share one machine, so a second start meets the copy that the first left
    // resident.
    for (std::size_t n = 0; n < example.commands.size(); ++n) {
        const manual::DosCommand& command = example.commands[n];
        vpc::ProgramOutcome outcome;
        try {
            outcome = machine.run(image::parlotex(startInstaller), command.tail);
        } catch (const vpc::Fault& fault) {
            // A fault ends the example but is reported like other differences, together with those
            // already collected.
            differences += "PARLOTEX" + command.tail + " ran into: " + fault.what() + "\n";
            break;
        }
        differences += outputDifference(command, outcome.output);
        const bool resident = outcome.how == vpc::ProgramEnd::stayedResident;
        if (example.firstStaysResident && n == 0 && !resident) {
            differences += "PARLOTEX" + command.tail + " did not stay resident\n";
        }
        // In an example whose first command stays resident, the exit code applies to the later
        // commands only. In the others it applies to each command, and is 0 unless the manual
        // gives one.
        const bool shouldExit = !(example.firstStaysResident && n == 0);
        const int expectedCode = example.exitCode.value_or(0);
        if (shouldExit && (resident || outcome.exitCode != expectedCode)) {
            differences += "PARLOTEX" + command.tail + (resident ? " stayed resident" : " exited with " +
                           std::to_string(outcome.exitCode)) + ", the manual says exit code " +
                           std::to_string(expectedCode) + "\n";
        }
    }
    reportDifferences(example.line, differences);
}

// GoogleTest needs these names to be unique within the suite and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Manual, ManualDosExample, ::testing::ValuesIn(manual::dosExamples()),
                         [](const auto& example) { return example.param.name; });

class ManualSettingsExample : public ::testing::TestWithParam<SettingsExample> {
  protected:
    vpc::Machine machine;
};

// The resident copy's state: its regions are mapped at paragraph boundaries, the header
// (14 bytes) first, the state at offset 16.
constexpr uint16_t stateOffsetInImage = 16;

TEST_P(ManualSettingsExample, InstallsWithTheSettingsShown) {
    const SettingsExample& example = GetParam();
    const vpc::ProgramOutcome outcome =
        machine.run(image::parlotex(startInstaller), example.tail);
    std::string differences;
    // Memory is examined only if the program stayed resident; otherwise its output is reported, as
    // it may tell why.
    if (outcome.how != vpc::ProgramEnd::stayedResident) {
        differences = "PARLOTEX" + example.tail + " did not stay resident: " + outcome.output;
    } else {
        const auto byteAt = [&](std::size_t offset) {
            return machine.peek(outcome.imageSegment, static_cast<uint16_t>(stateOffsetInImage + offset));
        };
        const auto wordAt = [&](std::size_t offset) {
            // Words are stored low byte first: the bytes 34h 12h give 1234h.
            return static_cast<uint16_t>(byteAt(offset) | byteAt(offset + 1) << 8);
        };
        const auto check = [&](const char* what, auto expected, unsigned actual) {
            // The expected value is optional, and a setting that the manual does not mention is
            // not compared.
            if (expected && *expected != actual) {
                differences += std::string(what) + " is " + std::to_string(actual) + ", the manual says " +
                               std::to_string(*expected) + "\n";
            }
        };
        check("menuTopRow", example.menuTopRow, byteAt(offsetof(ResidentState, menuTopRow)));
        check("menuAttribute", example.menuAttribute, byteAt(offsetof(ResidentState, menuAttribute)));
        check("talkTopRow", example.talkTopRow, byteAt(offsetof(ResidentState, talkTopRow)));
        check("talkBottomRow", example.talkBottomRow, byteAt(offsetof(ResidentState, talkBottomRow)));
        check("hotKey", example.hotKey, wordAt(offsetof(ResidentState, hotKey)));
        check("storageSize", example.storageSize, wordAt(offsetof(ResidentState, storageSize)));
        // Compared with storageSize on purpose: after installation both fields must hold the size
        // the manual gives.
        check("sectionSize", example.storageSize, wordAt(offsetof(ResidentState, sectionSize)));
    }
    reportDifferences(example.line, differences);
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualSettingsExample,
                         ::testing::ValuesIn(manual::settingsExamples()),
                         [](const auto& example) { return example.param.name; });

// ParlotexMachine is already a test fixture, so just the parameter interface is added;
// TestWithParam would bring in a second ::testing::Test base.
class ManualStampExample : public support::ParlotexMachine,
                           public ::testing::WithParamInterface<StampExample> {};

TEST_P(ManualStampExample, TypesTheStampShown) {
    const StampExample& example = GetParam();
    // The clock is set before the stamp key is pressed, so the stamp is the one printed in the
    // manual.
    machine.dos.setDate(example.year, example.month, example.day);
    machine.dos.setTime(example.hour, example.minute);
    install();
    inMenu({support::keys::f9, example.key}, [&] {
        // One character more than the stamp is compared, and it must be a blank, so a longer stamp
        // that begins the same way does not pass.
        EXPECT_EQ(menuRowBytes(1).substr(0, example.typed.size() + 1), example.typed + " ")
            << "manual.md line " << example.line << "\n" << screen();
    });
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualStampExample, ::testing::ValuesIn(manual::stampExamples()),
                         [](const auto& example) { return example.param.name; });

class ManualMenuExample : public support::ParlotexMachine,
                          public ::testing::WithParamInterface<MenuExample> {};

// The keys a reader presses: F9 clears the text rows, the WRITE field is typed, then the
// row, and the cursor goes to its column for the send key.
std::vector<uint16_t> keysFor(const MenuExample& example) {
    using namespace support::keys;
    // The order matters: F9 comes first, as it would otherwise wipe out the typed row, and the
    // cursor moves up to the WRITE field before its text is typed.
    std::vector<uint16_t> keys = {f9, up, home, home};
    const std::vector<uint16_t> field = support::characterKeys(example.writeField);
    keys.insert(keys.end(), field.begin(), field.end());
    keys.insert(keys.end(), {down, home});
    const std::vector<uint16_t> row = support::characterKeys(example.textRow);
    keys.insert(keys.end(), row.begin(), row.end());
    keys.push_back(home);
    // Columns count from 1 and Home leaves the cursor in the first, so column 4 takes three steps
    // to the right.
    for (int column = 1; column < example.cursorColumn; ++column) keys.push_back(right);
    keys.push_back(example.key);
    return keys;
}

TEST_P(ManualMenuExample, SendsWhatTheManualShows) {
    const MenuExample& example = GetParam();
    install();
    std::string received, menuScreen;
    // Screen and received bytes are copied inside the callback, so the report below can still show
    // the menu as it was then.
    inMenu(keysFor(example), [&] {
        menuScreen = screen();
        // Units are numbered from 1 in the manual and from 0 in the arrays.
        received = example.printer ? machine.printers[example.unit - 1].received()
                                   : machine.serialPorts[example.unit - 1].received();
    });
    if (received == example.received) return;
    reportDifferences(example.line,
                      "sent " + ::testing::PrintToString(received) + ", the manual shows " +
                          ::testing::PrintToString(example.received) + "\n" + menuScreen);
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualMenuExample, ::testing::ValuesIn(manual::menuExamples()),
                         [](const auto& example) { return example.param.name; });

// The extraction itself: the manual's examples are found and read as intended, so that a
// changed marker cannot silently leave examples untested.
TEST(ManualExamples, AreFoundWithTheirCommandsOutputsAndTargets) {
    const std::vector<DosExample> dos = manual::dosExamples();
    // A fatal check, because front() must not be called on an empty vector; the size checks before
    // the other indexed accesses serve the same purpose.
    ASSERT_GE(dos.size(), 10u);
    const DosExample& help = dos.front();
    ASSERT_EQ(help.commands.size(), 1u);
    EXPECT_EQ(help.commands[0].tail, "");
    ASSERT_EQ(help.commands[0].output.size(), 21u);
    EXPECT_EQ(help.commands[0].output[0].substr(0, 2), "\xC9\xCD");  // code page 437 frame
    EXPECT_TRUE(help.commands[0].restUnchecked);
    // Each kind of example has to occur at least once, or the branches for it in the tests above
    // would not run.
    bool sawKeys = false, sawSecondStart = false, sawChangedSample = false;
    for (const DosExample& example : dos) {
        sawKeys = sawKeys || !example.keys.empty();
        sawChangedSample = sawChangedSample || !example.sampleChanges.empty();
        sawSecondStart = sawSecondStart || (example.firstStaysResident && example.commands.size() == 2);
        // An example with neither an exit code nor a resident first command would quietly be held
        // to exit code 0.
        EXPECT_TRUE(example.exitCode || example.firstStaysResident) << example.name;
    }
    EXPECT_TRUE(sawKeys);
    EXPECT_TRUE(sawSecondStart);
    EXPECT_TRUE(sawChangedSample);

    EXPECT_GE(manual::settingsExamples().size(), 5u);
    EXPECT_GE(manual::stampExamples().size(), 4u);

    const std::vector<MenuExample> menu = manual::menuExamples();
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[0].writeField, "p1");
    EXPECT_EQ(menu[0].textRow, "/[@/O");
    // "/[" arrives as 1Bh and "/O" as 0Fh, the letter's code less 40h; "@" is sent as it is, and
    // CR LF follows the row.
    EXPECT_EQ(menu[0].received, "\x1B@\x0F\r\n");
    for (const MenuExample& example : menu) {
        EXPECT_NE(example.key, 0) << example.name;
        // With nothing expected, the sending test would pass even if the menu sent nothing.
        EXPECT_FALSE(example.received.empty()) << example.name;
    }
}

}  // namespace
