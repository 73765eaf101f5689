/*
 * Runs the resident menu under a foreground program and checks its invariants between batches of
 * keys. run paints and records the screen, installs, types the hot key and starts the program;
 * whenever the typed keys run out, step checks the menu if it is open and asks the caller for
 * more. checkOpenMenu compares memory with the copy made by keepSettings, and checkClosedMenu runs
 * once after the last key. step and typeKey share menuMayBeClosed_: step sets it from the real
 * popup flag, and typeKey can only turn it on until the next step.
 */
#include "tests/fuzz/menu_session.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "core/resident_state.h"
#include "platform/virtualpc/testing.h"

namespace fuzz {

namespace {

constexpr std::size_t talkModeOffset = offsetof(ResidentHeader, talkMode);
constexpr std::size_t popupActiveOffset = offsetof(ResidentHeader, popupActive);

// The settings lead the ResidentState, up to the first state field; the constant texts
// are compared with them.
std::string settingsAndTexts() {
    const auto* state = reinterpret_cast<const char*>(&residentState);
    std::string bytes(state, offsetof(ResidentState, readFunction));
    bytes.append(reinterpret_cast<const char*>(residentState.ErrorTexts), sizeof residentState.ErrorTexts);
    bytes.append(reinterpret_cast<const char*>(residentState.modeIndicatorTexts),
                 sizeof residentState.modeIndicatorTexts);
    return bytes;
}

// The TextBuffer past storageSize and its slack: memory the installer gave back to DOS.
std::string givenBackMemory() {
    // The comparison starts after the slack, so writes within storageSize plus textBufferSlack are
    // allowed and a change in any later byte shows.
    const std::size_t kept = residentState.storageSize + textBufferSlack;
    return std::string(reinterpret_cast<const char*>(TextBuffer) + kept, sizeof TextBuffer - kept);
}

}  // namespace

void MenuSession::run(const support::Settings& chosen, uint8_t readFunction,
                      const std::function<bool()>& nextKeys) {
    // The screen and cursor are recorded before the installation, so that later checks compare
    // with what the foreground program had.
    paintForegroundScreen(machine);
    foreground = screenOf(machine);
    foregroundCursor = machine.video.cursor(0);
    install(chosen);
    // Without a resident copy there is no menu to drive: nextKeys is not called and no check runs.
    if (installed.how != vpc::ProgramEnd::stayedResident) return;

    // step captures itself by reference so that it can register itself again. It is a local of
    // run, and so is still alive while machine.run executes below.
    std::function<void()> step = [&] {
        menuMayBeClosed_ = headerByte(popupActiveOffset) == 0;
        if (!menuMayBeClosed_) checkOpenMenu();
        // Nothing here reads the call logs, which a long run would let grow without end.
        machine.video.clearLog();
        machine.ports.clearLog();
        if (nextKeys()) {
            whenKeysRunOut(step);
        } else {
            // step is not registered again here. Esc closes a menu that is still open, and
            // endOfRun then reaches the foreground loop; if the menu is already closed, the loop
            // reads Esc and goes on.
            type({support::keys::esc, endOfRun});
        }
    };
    type({settings.hotKey});
    whenKeysRunOut(step);
    machine.run(vpc::ProgramImage{"FOREGRND",
                                  [&] {
                                      for (;;) {
                                          Registers regs{};
                                          regs.setAh(readFunction);
                                          keyboardInterrupt(regs);
                                          // The whole of AX is compared, scan code and character
                                          // together.
                                          if (regs.ax == endOfRun) break;
                                      }
                                      // Checked inside the foreground program, after its last key
                                      // and before it ends.
                                      checkClosedMenu();
                                  },
                                  {}});
}

bool MenuSession::typeKey(uint16_t keyWord) {
    type({keyWord});
    // The flag is read before the next line may set it, so a key that can close the menu is itself
    // judged as typed into the open menu, and only the keys after it as typed outside.
    const bool taken = menuMayBeClosed_ ? mayBeTakenOutsideTheMenu(keyWord) : mayLeaveTheMenu(keyWord);
    if (mayLeaveTheMenu(keyWord)) menuMayBeClosed_ = true;
    return taken || thrownAwayByStandardReads(keyWord);
}

void MenuSession::keepSettings() {
    settings_ = settingsAndTexts();
    givenBack_ = givenBackMemory();
    settingsKept_ = true;
}

void MenuSession::checkOpenMenu() {
    // The first check takes the baseline and therefore passes its two comparisons; later checks
    // detect changes.
    if (!settingsKept_) keepSettings();
    EXPECT_TRUE(settingsAndTexts() == settings_) << "a setting or a constant text changed";
    EXPECT_TRUE(givenBackMemory() == givenBack_) << "written past storageSize and its slack";
    // An ASSERT, because textLength is used as an index into TextBuffer on the next line; on
    // failure the function returns before that.
    ASSERT_LE(residentState.textLength, residentState.storageSize);
    EXPECT_EQ(TextBuffer[residentState.textLength], 0);
    EXPECT_LE(residentState.viewPosition, residentState.textLength);
    EXPECT_EQ(residentState.speechControlStrings[controlStringSlots - 1].length, 0);
    EXPECT_LE(residentState.overwriteMode, flagOn);
    EXPECT_LE(residentHeader.talkMode, flagOn);
    EXPECT_EQ(residentState.fileFlags & ~readFileOpen, 0) << "only the READ file stays open";
    // The flag and DOS must agree: one open file while readFileOpen is set, none otherwise.
    const std::size_t ours = (residentState.fileFlags & readFileOpen) != 0 ? 1 : 0;
    EXPECT_EQ(openFiles().size(), ours) << screen();
    const auto top = settings.menuTopRow;
    // Five rows are exempt: with top row 20 these are rows 20 to 24.
    EXPECT_EQ(changesOutsideRows(machine, foreground, top, static_cast<uint8_t>(top + 4)), "");
    const CursorState cursor = machine.video.cursor(0);
    EXPECT_TRUE(cursor.row >= top && cursor.row <= top + 4 && cursor.column < menuColumns)
        << screen();
}

void MenuSession::checkClosedMenu() const {
    EXPECT_EQ(headerByte(popupActiveOffset), 0);
    EXPECT_EQ(stateByte(offsetof(ResidentState, fileFlags)), 0);
    EXPECT_EQ(openFiles(), std::vector<std::string>{}) << screen();
    const int speechOpen = headerByte(talkModeOffset) != 0 ? 1 : 0;
    EXPECT_EQ(machine.dos.speech.openCount(), speechOpen);
    // Row 255 lies beyond the screen, so no row is exempt and the whole screen must match.
    EXPECT_EQ(changesOutsideRows(machine, foreground, 0xFF, 0xFF), "");
    const CursorState cursor = machine.video.cursor(0);
    EXPECT_TRUE(cursor.row == foregroundCursor.row && cursor.column == foregroundCursor.column)
        << screen();
}

}  // namespace fuzz
