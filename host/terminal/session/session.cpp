// The session's set-up, the installer's end, the child's start and the foreground
// program that hands keys to the child. The BIOS services are in bios_services.cpp,
// the event loop in event_loop.cpp.
#include "host/terminal/session/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <filesystem>

#include "core/interrupt_hooks.h"
#include "core/resident_state.h"
#include "install/config_file.h"
#include "host/terminal/text/codepage.h"
#include "host/terminal/config/drives.h"
#include "host/terminal/session/local_clock.h"
#include "host/terminal/tty/terminal.h"

namespace host {

namespace {

constexpr uint16_t foregroundFunction = 0x1000;  // the enhanced read: F11, F12 and all
// The kernel echoes a key typed to the child's terminal in its own time, soon after the write.
constexpr int echoWaitMs = 50;

constexpr std::string_view clearScreen = "\x1b[0m\x1b[H\x1b[2J";

// Text as a terminal in its ordinary settings shows it: a lone line feed starts a new line.
std::string withCarriageReturns(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) shown += '\r';
        shown += text[at];
    }
    return shown;
}

// The BIOS data area's screen size, as an EGA or VGA BIOS keeps it.
constexpr uint16_t biosColumnsOffset = 0x004A;  // word

}  // namespace

Session::Session(vpc::Machine& machine, Settings settings, const std::vector<std::string>& environment)
    : machine_(machine),
      settings_(std::move(settings)),
      environment_(environment),
      printers_{PrinterPort(settings_.printers[0], 1), PrinterPort(settings_.printers[1], 2)},
      serialPorts_{SerialLine(settings_.serialPorts[0]), SerialLine(settings_.serialPorts[1])},
      speech_(settings_.speech, settings_.voice) {
    const WindowSize size = terminalSize();
    // The child's queries reach the real terminal with the rest of its output, and the
    // terminal's answers come back to the child with the keys: the model answers none.
    screen_ = std::make_unique<ScreenModel>(size.rows, size.columns, nullptr);
    video_ = std::make_unique<TerminalVideo>(*screen_, [this](std::string_view bytes) {
        clearIfPending();
        terminal_.write(bytes);
        if (shownSinceClear_) shownSinceClear_->append(bytes);
    });
    if (!::isatty(STDIN_FILENO)) video_->setNoTerminal();
    machine_.keepRecords(false);  // nothing in a session of hours grows with use
    if (settings_.speech.kind != Destination::Kind::none && settings_.menuSpeech) {
        menuSpeech_ = std::make_unique<MenuSpeech>(
            *screen_, [this] { return popupInProgress(); },
            [this](const std::string& text, SpeechPriority priority) { speech_.say(text, priority); });
        video_->setWatcher(menuSpeech_.get());
    }
    if (settings_.speech.kind != Destination::Kind::none) {
        listener_ = std::make_unique<Listener>(
            *screen_, settings_.listening,
            [this](const std::string& text, SpeechPriority priority) { speech_.say(text, priority); });
    }
    signals_ = SignalPipe::install();
    showScreenSize();
    remotePath_ = settingOf(environment_, socketSetting);
    attachServices();
    refreshClock();
}

Session::~Session() {
    machine_.keyboard.plugSource(nullptr);
    machine_.keyboard.setSpeakerListener(nullptr);
    // An installer that drew (the preview) and was ended by a signal: a plain pen and a
    // cursor for the shell, as when it ends by itself.
    if (video_->installerPhase() && video_->tookOver()) terminal_.write("\x1b[0m\x1b[?25h\r\n");
    speech_.shutDown();
    restoreStandardError();
    releaseWarnings();  // a start that ended before it showed anything
    if (child_) ::close(child_->master);
}

// While the child runs, the terminal shows only the child and the menu: what libraries
// print on standard error (a sound library's complaints) would land in the middle of it.
void Session::silenceStandardError() {
    if (savedStandardError_ >= 0) return;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0) return;
    savedStandardError_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(quiet, STDERR_FILENO);
    ::close(quiet);
}

void Session::restoreStandardError() {
    if (savedStandardError_ < 0) return;
    ::dup2(savedStandardError_, STDERR_FILENO);
    ::close(savedStandardError_);
    savedStandardError_ = -1;
}

void Session::attachServices() {
    machine_.attachBiosService(0x10, [this](Registers& r) { video_->service(r); });
    machine_.attachBiosService(0x11, [this](Registers& r) { equipmentService(r); });
    machine_.attachBiosService(0x14, [this](Registers& r) {
        if (r.dx < 2) serialPorts_[r.dx].service(r);
    });
    machine_.keyboard.plugSource(this);
    machine_.keyboard.setSpeakerListener([this] { terminal_.write("\a"); });  // the terminal's bell
    machine_.attachBiosService(0x17, [this](Registers& r) {
        if (r.dx < 2) printers_[r.dx].service(r);
    });
    machine_.attachBiosService(0x1A, [this](Registers& r) { timerService(r); });
    machine_.dos.consoleOutput = [this](std::string_view bytes) { video_->consoleText(bytes); };
    machine_.dos.hostFileOpened = [this](const std::filesystem::path& file, int error) {
        if (video_->installerPhase()) installerOpened(file, error);
    };
    // Without an engine to speak with, the menu shows the speech device as missing.
    machine_.dos.speech.present = speech_.hasEngine();
    // Characters the PC has no glyph for, kept from a file read to the file written.
    machine_.dos.standInsRead = [this](const uint8_t* buffer, uint16_t count, const std::vector<vpc::StandIn>& standIns) {
        video_->standInsRead(buffer, count, standIns);
    };
    machine_.dos.textsOfWrite = [this](std::string_view bytes) { return video_->textsOfWrite(bytes); };
    machine_.dos.speech.backend = [this](vpc::SpeechDevice::EventKind kind, std::string_view bytes) {
        speechEvent(kind, bytes);
    };
}

std::vector<std::string> Session::dosEnvironment() const {
    std::string folders;
    for (const std::filesystem::path& folder : configurationFolders())
        folders += (folders.empty() ? "" : ":") + folder.string();
    std::string path = dosSearchPath(folders, settings_.drives);
    const std::string hostPath = settingOf(environment_, "PATH").value_or("");
    const std::string rest = dosSearchPath(hostPath, settings_.drives);
    if (!rest.empty()) path += (path.empty() ? "" : ";") + rest;
    return {"PATH=" + path, "COMSPEC=C:\\COMMAND.COM"};
}


// ---------------------------------------------------------------------------------------
// The installer and the child
// ---------------------------------------------------------------------------------------

void Session::installerEnded(int exitCode) {
    if (remote_ && remotePath_) {
        for (uint16_t at = 0; at < headerBytes; ++at) {
            const uint8_t now = machine_.peek(remoteHeaderSegment, at);
            if (now != remote_->header[at]) pokeResidentCopy(*remotePath_, remote_->answer.cx, at, now);
        }
    }
    if (exitCode == 0) clearIfPending();
    flush();
    terminal_.drain();  // the held text goes out after what the installer drew
    releaseWarnings();
    const std::string heldText = video_->takeHeldText();
    writeAll(exitCode == 0 ? STDOUT_FILENO : STDERR_FILENO,
             exitCode == 0 || heldText.empty() ? heldText : refusalPlace() + heldText);
    if (exitCode == 0 && shownSinceClear_ && ::isatty(STDOUT_FILENO)) shownSinceClear_->append(heldText);
    if (video_->tookOver()) terminal_.write("\x1b[0m\x1b[?25h");  // the shell gets a plain pen and a cursor
    video_->setInstallerPhase(false);
}

// The installer opens nothing but the configuration files it looks for: the one it
// reads is the last that opened, and one its user may not read is said, since DOS would
// pass over it as if it were not there.
void Session::installerOpened(const std::filesystem::path& file, int error) {
    if (error == 0) {
        configFile_ = file;
        return;
    }
    warn("parlotex: " + file.string() + ": " + std::strerror(error) + ", passed over\n");
}

std::string Session::refusalPlace() const {
    if (!configFilePlace.reading || configFile_.empty()) return "parlotex: ";
    const std::string line = configFilePlace.line == 0 ? "" : ":" + std::to_string(configFilePlace.line);
    return "parlotex: " + configFile_.string() + line + ": ";
}

void Session::clearIfPending() {
    if (!clearPending_) return;
    clearPending_ = false;
    terminal_.write(clearScreen);
    shownSinceClear_ = std::string();
    releaseWarnings();
}

void Session::warn(std::string_view text) {
    if (clearPending_) {
        heldWarnings_ += text;
        return;
    }
    writeAll(STDERR_FILENO, text);
    if (shownSinceClear_ && ::isatty(STDERR_FILENO)) shownSinceClear_->append(text);
}

void Session::releaseWarnings() {
    clearPending_ = false;
    std::string text;
    text.swap(heldWarnings_);
    // Raw by now: a lone line feed would not start a new line.
    if (!text.empty()) warn(::isatty(STDERR_FILENO) ? withCarriageReturns(text) : text);
}

bool Session::startChild(const std::vector<std::string>& program, std::string_view installerText) {
    clearIfPending();
    video_->setInstallerPhase(false);
    std::vector<std::string> extra;
    presence_ = std::make_unique<PresenceServer>(
        [this](Registers& r) { machine_.interrupt(0x11, r); },
        [this](uint16_t segment, uint16_t offset) { return machine_.peek(segment, offset); },
        [this](uint16_t segment, uint16_t offset, uint8_t value) { machine_.poke(segment, offset, value); });
    if (presence_->listen())
        extra.push_back(std::string(socketSetting) + "=" + presence_->name());
    else
        presence_.reset();
    const WindowSize size = terminalSize();
    screen_->resize(size.rows, size.columns);
    showScreenSize();
    // The model knows nothing of what the terminal showed before the clear: both start
    // from a clear screen and what was printed since, so that every row means the same.
    if (shownSinceClear_) {
        screen_->childOutput(std::string(clearScreen) + withCarriageReturns(*shownSinceClear_));
    } else {
        const std::string start = std::string(clearScreen) + utf8OfCp437(installerText);
        terminal_.write(start);
        screen_->childOutput(start);
    }
    shownSinceClear_.reset();
    screen_->terminalUpdate();
    Registers presence{};
    presence.ax = presenceFunction;
    presence.bx = presenceSignature;
    machine_.interrupt(0x11, presence);
    if (presence.cx != 0) residentSegment_ = presence.cx;
    // The child may name the window; where the terminal keeps a stack of titles, the
    // user's own comes back when the host ends. A terminal without one ignores both.
    terminal_.write(titlePushed);
    titlePushed_ = true;
    if (::isatty(STDIN_FILENO)) askForKeyEvents();  // before the child's own query, if it has one
    child_ = host::startChild(program, size, extra);
    leavingKey_ = screen_->childModes().leavingKey();
    setCrashBytes();
    if (child_) silenceStandardError();
    // The child is listened to from the start: the engine is ready before any menu.
    if (child_ && listener_ && settings_.listening.listens()) speech_.opened();
    return child_.has_value();
}

void Session::runForeground() {
    for (;;) {
        Registers regs{};
        regs.ax = foregroundFunction;
        regs.flags = 0x0202;
        machine_.interrupt(0x16, regs);
        passToChild(regs.ax);
    }
}

void Session::passToChild(uint16_t keyWord) {
    if (listener_ && listener_->reviewKey(keyWord, talkModeOn())) {
        lastKey_.reset();
        return;
    }
    std::string bytes;
    // A key still in the keyboard enhancement's form (typed as the menu closed) reaches a
    // child that never asked for it as a terminal without it would have sent it.
    if (lastKey_ && lastKey_->word == keyWord && !lastKey_->bytes.empty())
        bytes = screen_->childModes().keysEnhanced()
                    ? lastKey_->bytes
                    : legacyForChild(lastKey_->legacyBytes.empty() ? lastKey_->bytes : lastKey_->legacyBytes);
    else if (lowByte(keyWord) != 0)
        bytes = std::string(1, static_cast<char>(lowByte(keyWord)));
    lastKey_.reset();
    if (listener_) listener_->keyToChild(keyWord, bytes, childHidesTyping());
    sendToChild(bytes);
    screen_->setSystemCursor(std::nullopt);
    // Ctrl-Z for a program that its own terminal cannot stop: it stops with the host, as
    // it would have stopped in the user's terminal.
    if (child_ && bytes.size() == 1 && suspendFallsToHost(*child_, bytes[0])) {
        ::kill(-child_->pid, SIGSTOP);
        childStopped_ = true;
        // Its terminal echoes the Ctrl-Z (as ^Z) before the shell tells of the stop.
        pollfd echo{child_->master, POLLIN, 0};
        if (::poll(&echo, 1, echoWaitMs) > 0) pumpChild();
        stopAndContinue(SIGTSTP);
        ::kill(-child_->pid, SIGCONT);
        childStopped_ = false;
    }
}

// Bytes for the child wait here while its input is full: the loop goes on reading its
// output meanwhile, so a child that echoes a long paste never blocks the host.
void Session::sendToChild(std::string_view bytes) {
    if (!child_ || childOutputClosed_) return;
    toChild_.append(bytes);
    writeToChild();
}

void Session::writeToChild() {
    while (!toChild_.empty()) {
        const ssize_t put = ::write(child_->master, toChild_.data(), toChild_.size());
        if (put > 0) {
            toChild_.erase(0, static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) toChild_.clear();  // the child's terminal is gone
        return;
    }
}

void Session::deliver(const DecodedKey& key) {
    lastKey_ = key;
    machine_.poke(biosDataSegment, biosKeyboardFlagsOffset, shiftFlagsOf(key));
    refreshClock();
    if (!popupInProgress()) followChildDirectory();
}

void Session::refreshClock() {
    long hundredths = 0;
    const std::tm now = localNow(hundredths);
    const int year = std::min(std::max(now.tm_year + 1900, 1980), 2107);
    machine_.dos.setDate(static_cast<uint16_t>(year), static_cast<uint8_t>(now.tm_mon + 1),
                         static_cast<uint8_t>(now.tm_mday));
    machine_.dos.setTime(static_cast<uint8_t>(now.tm_hour), static_cast<uint8_t>(now.tm_min),
                         static_cast<uint8_t>(std::min(now.tm_sec, 59)), static_cast<uint8_t>(hundredths));
}

// A name typed without a directory is relative to where the child's foreground
// program is, as it would be to a DOS program's current directory.
void Session::followChildDirectory() {
    if (!child_) return;
    const pid_t foreground = ::tcgetpgrp(child_->master);
    if (foreground <= 0) return;
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/" + std::to_string(foreground) + "/cwd", error);
    if (error) return;
    const auto location = dosLocationOf(folder, settings_.drives);
    if (!location) return;
    try {
        machine_.dos.setCurrentDirectory(location->drive, location->directory);
        machine_.dos.setCurrentDrive(location->drive);
    } catch (const std::invalid_argument&) {
        // A folder DOS cannot name stays out of reach; the last one holds.
    }
}

// The resident copy's own flag, as a second start reads it through the presence query.
bool Session::popupInProgress() const {
    return residentSegment_ && (machine_.peek(*residentSegment_, offsetof(ResidentHeader, popupActive)) & flagOn);
}

bool Session::talkModeOn() const {
    return residentSegment_ && (machine_.peek(*residentSegment_, offsetof(ResidentHeader, talkMode)) & flagOn);
}

bool Session::childHidesTyping() const {
    termios modes{};
    if (!child_ || ::tcgetattr(child_->master, &modes) != 0) return false;
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) == 0;
}

void Session::showScreenSize() {
    const int columns = std::min(screen_->columns(), 0xFFFF);
    machine_.poke(biosDataSegment, biosColumnsOffset, lowByte(static_cast<uint16_t>(columns)));
    machine_.poke(biosDataSegment, biosColumnsOffset + 1, highByte(static_cast<uint16_t>(columns)));
    machine_.poke(biosDataSegment, biosLastRowOffset, static_cast<uint8_t>(std::min(screen_->rows(), 256) - 1));
}


}  // namespace host
