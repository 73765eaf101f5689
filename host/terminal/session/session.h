// One run of the terminal host: the virtual PC's interrupt table and DOS kernel with
// the BIOS and the DOS devices backed by the terminal, the child in its pseudo-terminal
// and the real devices, and the event loop that waits for keys.
//
// The loop runs inside the BIOS key read: while it waits it passes the child's output
// to the terminal and the screen model, except while the system has cells of its own on
// the screen (the menu is open), when the child is left waiting, as a DOS program is.
// The host itself is the foreground program: it reads keys through int 16h and hands
// each key that comes back to the child as the bytes that were typed for it.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/child/child.h"
#include "host/terminal/devices/devices.h"
#include "host/terminal/keys/key_decoder.h"
#include "host/terminal/listening/listener.h"
#include "host/terminal/devices/menu_speech.h"
#include "host/terminal/devices/speech_engine.h"
#include "host/terminal/session/presence_socket.h"
#include "host/terminal/screen/screen_model.h"
#include "host/terminal/config/settings.h"
#include "host/terminal/tty/terminal_output.h"
#include "host/terminal/screen/video_service.h"
#include "platform/virtualpc/machine.h"

namespace host {

// Where a resident copy's header (read over its socket) lies in this copy's memory.
constexpr uint16_t remoteHeaderSegment = 0xD000;

// The window title and icon name pushed onto the terminal's stack of titles, and popped.
constexpr std::string_view titlePushed = "\x1b[22;0t";
constexpr std::string_view titlePopped = "\x1b[23;0t";

// How the host ends: the child's end (its exit code), or a signal that ends the host.
struct HostEnd {
    int exitCode;
};

class Session : private vpc::KeySource {
  public:
    Session(vpc::Machine& machine, Settings settings, const std::vector<std::string>& environment);
    ~Session();

    // The DOS environment of the installer: PATH in DOS form, the configuration
    // folders first, and COMSPEC.
    std::vector<std::string> dosEnvironment() const;

    // After the installer: writes what it changed in a resident copy's header back to
    // that copy; prints the text it held back, on standard error after a refusal (a
    // nonzero exit code), as a Linux program's refusal: "parlotex: ", and for the
    // configuration file its host path and the line ("parlotex: /etc/xdg/parlotex/
    // PARLOTEX:10: "); puts the terminal's pen and cursor right after a screen it drew on.
    void installerEnded(int exitCode);

    // For a start that is to go resident: the screen is cleared once something is to be
    // shown there (the installer draws, its text goes to standard output, the child
    // starts), and what is shown from then on is kept, for the screen model to start from
    // what the terminal shows. A refusal leaves the screen as it was.
    void clearScreenFirst() { clearPending_ = true; }
    // A warning for the user (UTF-8), on standard error; held back while the clear is
    // pending, to come after it (or before the refusal).
    void warn(std::string_view text);

    // Going resident: the child starts in a pseudo-terminal, the presence socket opens;
    // the screen is cleared and the installer's messages shown again unless it was
    // cleared first. False (errno set) when the child could not start.
    bool startChild(const std::vector<std::string>& program, std::string_view installerText);

    // A resident copy answered this start's presence query.
    bool foundResidentCopy() const { return remote_.has_value(); }

    // The foreground program: reads keys through int 16h and gives them to the child
    // until the child ends; throws HostEnd.
    [[noreturn]] void runForeground();

  private:
    void attachServices();
    // The keys of int 16h (the virtual PC's keyboard): the terminal's, decoded.
    std::optional<uint16_t> firstKey(bool read) override;
    void keyTaken() override;
    void keyDropped() override;
    void tellIfMenuCannotOpen();
    bool typedPastNameField(const DecodedKey& key) const;
    void storeKey(uint16_t keyWord) override;
    std::size_t keysWaiting() const override;
    void equipmentService(Registers& regs);
    void timerService(Registers& regs);
    void speechEvent(vpc::SpeechDevice::EventKind kind, std::string_view bytes);

    const DecodedKey* waitForKey(bool block);
    void take(DecodedKey key);
    void deliver(const DecodedKey& key);
    void passToChild(uint16_t keyWord);
    void sendToChild(std::string_view bytes);
    void writeToChild();
    bool pumpChild();  // true: more may be waiting
    void passChildOutput(std::string_view bytes);
    void catchUpModel();
    void readTerminal();
    void handleSignal(int number);
    void takePaste();
    void stopAndContinue(int number);
    void handTerminalBack();
    void takeTerminalAgain();
    [[noreturn]] void endBySignal(int number);
    void flush();
    void askForUnambiguousKeys(bool on);
    // key_events.cpp: the keys that stop speech, and the modifier keys held.
    void askForKeyEvents();
    bool answersKeyboardQuery(const DecodedKey& key);
    std::string keyEventsOff() const;  // the enhancement popped, and pushed again
    std::string keyEventsOn() const;
    void modifierEvent(const DecodedKey& key);
    void keyTyped(const DecodedKey& key);
    uint8_t shiftFlagsOf(const DecodedKey& key) const;
    std::string legacyForChild(std::string bytes) const;
    bool bothShiftKeysHeld() const;
    void talkRowWritten();
    void setCrashBytes();  // what a crash writes to put the terminal back
    void showScreenSize();  // in the BIOS data area
    bool popupInProgress() const;
    bool talkModeOn() const;
    bool childHidesTyping() const;  // its terminal echoes no line being typed: a password
    void listenerDue();
    void endOfPopupChores();
    void refreshClock();
    void followChildDirectory();
    [[noreturn]] void endWith(int exitCode);
    void silenceStandardError();
    void restoreStandardError();
    void clearIfPending();
    void releaseWarnings();
    void installerOpened(const std::filesystem::path& file, int error);
    std::string refusalPlace() const;

    vpc::Machine& machine_;
    Settings settings_;
    std::vector<std::string> environment_;
    TerminalOutput terminal_;
    std::unique_ptr<ScreenModel> screen_;
    std::unique_ptr<TerminalVideo> video_;
    KeyDecoder decoder_;
    std::chrono::steady_clock::time_point pendingSince_;  // when the decoder's bytes came
    std::deque<DecodedKey> ready_;
    std::optional<DecodedKey> lastKey_;
    PrinterPort printers_[2];
    SerialLine serialPorts_[2];
    SpeechEngine speech_;
    std::unique_ptr<MenuSpeech> menuSpeech_;  // with PARLOTEX_MENU_SPEECH on
    std::unique_ptr<Listener> listener_;      // with a speech engine
    std::unique_ptr<PresenceServer> presence_;
    std::optional<Child> child_;
    std::optional<int> childStatus_;
    std::string modelInput_;   // passed to the terminal, not yet to the screen model
    std::string toChild_;  // typed bytes the child's input has no room for yet
    bool childOutputClosed_ = false;
    bool unambiguousKeys_ = false;  // the terminal was asked for them
    bool keyEventsAsked_ = false;  // the terminal's keyboard enhancement queried, no answer yet
    bool keyEvents_ = false;       // it reports every key, the modifier keys and releases
    uint8_t heldModifiers_ = 0;    // BIOS shift flags, from those events
    bool rowsCutOff_ = false;      // a key cut TALK mode's rows off: the rest go unsaid
    bool titlePushed_ = false;  // the terminal's window title, onto its stack
    bool pasteMarksAsked_ = false;  // by the host, for the menu, of a terminal the child left without
    bool pasteRefused_ = false;     // the bell rang for what the paste in the menu left out
    bool handedBack_ = false;       // the terminal is the shell's while the host is stopped
    bool childStopped_ = false;     // with the host, by Ctrl-Z
    unsigned continuesSeen_ = 0;    // SIGCONTs the terminal was taken again for
    ScreenModel::SystemCells keptSystemCells_;  // the menu, while the host is stopped
    int signals_ = -1;
    std::optional<std::string> remotePath_;
    std::optional<RemoteCopy> remote_;
    int lastDay_ = -1;
    std::optional<uint16_t> residentSegment_;  // of the copy this host made resident
    int leavingKey_ = -1;  // of the modes the crash bytes were made for
    std::optional<std::string> shownSinceClear_;  // what the terminal shows, when known
    bool clearPending_ = false;
    std::string heldWarnings_;  // while the clear is pending
    std::filesystem::path configFile_;  // the last file the installer opened
    int savedStandardError_ = -1;
};

}  // namespace host
