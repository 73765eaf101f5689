// The speech device's handle across foreground programs: it belongs to PARLOTEX's own
// process, so no foreground program's file is ever written to or closed in its place,
// and TALK mode goes on speaking after the program that was running at F10 has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "speech_machine.h"

namespace speech {
namespace {

using support::characterKey;
namespace fs = std::filesystem;

class Handles : public SpeechMachine {
  protected:
    Handles() {
        std::random_device random;
        drive_ = fs::temp_directory_path() /
                 ("parlotex-handles-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(drive_);
        machine.dos.mount('C', drive_);
        machine.dos.setCurrentDrive('C');
    }
    ~Handles() override {
        std::error_code ignored;
        fs::remove_all(drive_, ignored);
    }

    std::string hostFile(const std::string& name) const {
        std::ifstream in(drive_ / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // A foreground program that creates `file`, reads `keys` keys, writes `text` to the
    // file's handle and closes it; returns that handle and the keys it received.
    struct Run {
        uint16_t handle = 0;
        std::vector<uint16_t> received;
        bool wroteAll = false;
        bool closed = false;
        uint16_t psp = 0;
    };
    Run runProgram(const std::string& file, std::size_t keys, const std::string& text) {
        Run run;
        const vpc::ProgramOutcome outcome = machine.run(vpc::ProgramImage{
            "EDITOR", [&] {
                run.psp = dosGetProcess();
                run.handle = dosCreate(file.c_str(), 0).ax;
                for (std::size_t i = 0; i < keys; ++i) {
                    Registers regs{};
                    regs.setAh(keyboardRead);
                    keyboardInterrupt(regs);
                    run.received.push_back(regs.ax);
                }
                const DosResult written = dosWrite(run.handle, text.data(), static_cast<uint16_t>(text.size()));
                run.wroteAll = !written.carry && written.ax == text.size();
                run.closed = !dosClose(run.handle).carry;
            },
            {}});
        EXPECT_EQ(outcome.how, vpc::ProgramEnd::exited);
        return run;
    }

    fs::path drive_;
};

TEST_F(Handles, TheDeviceNeverTakesOrClosesAForegroundProgramsHandle) {
    install();
    machine.video.putText(0, 12, 0, "spoken line", 0x07);
    machine.video.setCursor(0, 12, 0);

    // The first program: the menu opens and F10 keeps the device open for TALK mode.
    type({settings.hotKey, support::keys::f10, characterKey('a')});
    const Run first = runProgram("FIRST.TXT", 1, "first");
    EXPECT_EQ(first.received, std::vector<uint16_t>{characterKey('a')});
    EXPECT_TRUE(first.wroteAll && first.closed) << "its own handle " << first.handle;
    EXPECT_TRUE(talkModeOn());

    // The second program has a handle of the same number; TALK speaks into the device,
    // and the hot key closes the device, not the program's file.
    type({altL, settings.hotKey, support::keys::esc, characterKey('b')});
    const Run second = runProgram("SECOND.TXT", 1, "second");
    EXPECT_EQ(second.handle, first.handle);
    EXPECT_EQ(second.received, std::vector<uint16_t>{characterKey('b')});
    EXPECT_TRUE(second.wroteAll && second.closed) << "its own handle " << second.handle;

    EXPECT_EQ(hostFile("FIRST.TXT"), "first");
    EXPECT_EQ(hostFile("SECOND.TXT"), "second");
    EXPECT_EQ(machine.dos.speech.written(), "spoken line\r\n");
    EXPECT_EQ(machine.dos.speech.openCount(), 0) << "Esc closed it";
    for (const uint16_t psp : eventProcesses()) EXPECT_EQ(psp, installed.psp);
    EXPECT_EQ(dosGetProcess(), machine.dos.currentProcess());
}

TEST_F(Handles, EachProgramIsTheCurrentProcessAgainWhenItsReadReturns) {
    install();
    std::vector<uint16_t> current;
    type({settings.hotKey});
    whenKeysRunOut([&] {
        current.push_back(machine.dos.currentProcess());
        type({support::keys::f10, altL, characterKey('c')});
    });
    const Run run = runProgram("THIRD.TXT", 1, "x");
    EXPECT_EQ(current, std::vector<uint16_t>{installed.psp}) << "the menu runs as PARLOTEX";
    EXPECT_TRUE(run.wroteAll);
    EXPECT_NE(run.psp, installed.psp);
}

}  // namespace
}  // namespace speech
