/*
 * Joins an emulated DOS machine to a Unix terminal and to a child program that runs in a terminal
 * of its own. BIOS interrupts and DOS output from the machine land in handlers attached once by
 * the constructor. After the installer phase, startChild launches the program, and runForeground
 * keeps asking the machine for keys and hands the results to the child. Nearly all waiting happens
 * in waitForKey, whose poll loop also moves child output, signals and presence requests. The state
 * that steers it is the screen overlay: while it holds cells, the child's output is left unread.
 * The session ends by a thrown HostEnd.
 */
#include "host/terminal/session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "host/terminal/codepage.h"
#include "host/terminal/drives.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

constexpr uint16_t speakerNotice = 0xFDFF;   // the beep's call through int 16h
constexpr uint16_t presenceFunction = 0xFFFD;
constexpr uint16_t remoteHeaderSegment = 0xD000;  // where a resident copy's header is shown
// About 18.2 ticks a second: the PC timer's input clock divided by its full 16-bit count.
constexpr double ticksPerSecond = 1193182.0 / 65536.0;
constexpr uint16_t foregroundFunction = 0x1000;   // the enhanced read: F11, F12 and all
constexpr int terminalReadSize = 4096;

// The BIOS data area's screen size, as an EGA or VGA BIOS keeps it.
constexpr uint16_t biosColumnsOffset = 0x004A;  // word
constexpr uint16_t biosLastRowOffset = 0x0084;  // byte: rows - 1

bool isKeyRead(uint8_t function) { return function == keyboardRead || function == keyboardReadEnhanced; }
bool isKeyPoll(uint8_t function) { return function == keyboardPoll || function == keyboardPollEnhanced; }

// Changes the zero flag alone. For a key poll, zero set means that no key is waiting.
void setZero(Registers& regs, bool zero) {
    regs.flags = static_cast<uint16_t>(zero ? regs.flags | flagZero : regs.flags & ~flagZero);
}

std::tm localNow(long& hundredths) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two cannot disagree: 1234 ms past a
    // whole second count gives 234, then 23 hundredths.
    hundredths = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

}  // namespace

// The parameter is moved from first, so the ports and the speech read the member settings_; it
// must stay declared ahead of them in the class.
Session::Session(vpc::Machine& machine, Settings settings, const std::vector<std::string>& environment)
    : machine_(machine),
      settings_(std::move(settings)),
      environment_(environment),
      printers_{PrinterPort(settings_.printers[0]), PrinterPort(settings_.printers[1])},
      serialPorts_{SerialLine(settings_.serialPorts[0]), SerialLine(settings_.serialPorts[1])},
      speech_(settings_.speech) {
    const WindowSize size = terminalSize();
    screen_ = std::make_unique<ScreenModel>(size.rows, size.columns, [this](std::string_view answer) {
        sendToChild(answer);
    });
    // The video keeps a reference to the screen model, so the model must exist first and is not to
    // be replaced afterwards.
    video_ = std::make_unique<TerminalVideo>(*screen_, [](std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); });
    signals_ = SignalPipe::install();
    showScreenSize();
    remotePath_ = settingOf(environment_, socketSetting);
    attachServices();
    refreshClock();
}

Session::~Session() {
    speech_.shutDown();
    restoreStandardError();
    if (child_) ::close(child_->master);
}

// While the child runs, the terminal shows only the child and the menu: what libraries
// print on standard error (a sound library's complaints) would land in the middle of it.
void Session::silenceStandardError() {
    // A second call must not save the /dev/null descriptor over the real one.
    if (savedStandardError_ >= 0) return;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0) return;
    // Asks for a number of 3 or more, so the copy never takes the place of a standard stream, and
    // close-on-exec keeps it out of programs started later.
    savedStandardError_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(quiet, STDERR_FILENO);
    ::close(quiet);
}

void Session::restoreStandardError() {
    if (savedStandardError_ < 0) return;
    ::dup2(savedStandardError_, STDERR_FILENO);
    ::close(savedStandardError_);
    // Marks the stream as restored, so that both endWith and the destructor may call this.
    savedStandardError_ = -1;
}

void Session::attachServices() {
    machine_.attachBiosService(0x10, [this](Registers& r) { video_->service(r); });
    machine_.attachBiosService(0x11, [this](Registers& r) { equipmentService(r); });
    // DX chooses the port. For a number above 1 the registers go back as they came.
    machine_.attachBiosService(0x14, [this](Registers& r) {
        if (r.dx < 2) serialPorts_[r.dx].service(r);
    });
    machine_.attachBiosService(0x16, [this](Registers& r) { keyboardService(r); });
    machine_.attachBiosService(0x17, [this](Registers& r) {
        if (r.dx < 2) printers_[r.dx].service(r);
    });
    machine_.attachBiosService(0x1A, [this](Registers& r) { timerService(r); });
    machine_.dos.consoleOutput = [this](std::string_view bytes) { video_->consoleText(bytes); };
    // Without an engine to speak with, the menu shows the speech device as missing.
    const Destination::Kind speech = settings_.speech.kind;
    machine_.dos.speech.present = speech == Destination::Kind::espeak || speech == Destination::Kind::path ||
                                  (speech == Destination::Kind::speechDispatcher && programOnPath("spd-say"));
    machine_.dos.speech.backend = [this](vpc::SpeechDevice::EventKind kind, std::string_view bytes) {
        speechEvent(kind, bytes);
    };
}

std::vector<std::string> Session::dosEnvironment() const {
    std::string path = dosSearchPath(configurationFolder().string(), settings_.drives);
    const std::string hostPath = settingOf(environment_, "PATH").value_or("");
    const std::string rest = dosSearchPath(hostPath, settings_.drives);
    // The configuration folder comes before the host's own PATH, so it is searched first. The
    // semicolon is added only between two parts that both have text.
    if (!rest.empty()) path += (path.empty() ? "" : ";") + rest;
    return {"PATH=" + path, "COMSPEC=C:\\COMMAND.COM"};
}

// ---------------------------------------------------------------------------------------
// BIOS services
// ---------------------------------------------------------------------------------------

void Session::keyboardService(Registers& regs) {
    // The whole of AX is compared before AH is looked at, because this call is a notice and not a
    // keyboard function; it leaves the registers alone.
    if (regs.ax == speakerNotice) {
        writeAll(STDOUT_FILENO, "\a");  // the terminal's bell rings for the speaker
        return;
    }
    const uint8_t function = regs.ah();
    if (isKeyRead(function)) {
        // A blocking wait gives null in no case: it returns a key or leaves by HostEnd.
        const DecodedKey* key = waitForKey(true);
        regs.ax = key->word;
        // The key points into the queue's front, so it must be delivered before it is popped.
        deliver(*key);
        ready_.pop_front();
        return;
    }
    if (isKeyPoll(function)) {
        // A poll leaves the key in the queue and does not deliver it; the next read gets the same
        // one.
        const DecodedKey* key = waitForKey(false);
        setZero(regs, key == nullptr);
        if (key != nullptr) regs.ax = key->word;
        return;
    }
    if (function == keyboardShiftFlags) {
        regs.setAl(machine_.peek(biosDataSegment, biosKeyboardFlagsOffset));
        return;
    }
    if (function == keyboardStore) {
        // A stored key queues behind those already decoded. It has no terminal bytes, so
        // passToChild falls back on its character.
        ready_.push_back(DecodedKey{KeyKind::key, regs.cx, 0, {}});
        regs.setAl(0);
    }
}

void Session::equipmentService(Registers& regs) {
    if (regs.ax == presenceFunction && remotePath_) {
        if (auto copy = askResidentCopy(*remotePath_, regs); copy && copy->answer.cx != 0) {
            // Kept for installerEnded, which needs both the header as first received and the
            // copy's own segment in CX.
            remote_ = copy;
            for (uint16_t at = 0; at < headerBytes; ++at) machine_.poke(remoteHeaderSegment, at, copy->header[at]);
            const uint16_t flags = regs.flags;
            regs = copy->answer;
            // Only the general answer is taken over; the flags stay those of the local caller.
            regs.flags = flags;
            // The segment in the answer means something only in the other process. The caller gets
            // the place where the header was just copied to.
            regs.cx = remoteHeaderSegment;
            return;
        }
    }
    regs.ax = vpc::Machine::equipmentWord;
}

void Session::timerService(Registers& regs) {
    long hundredths = 0;
    const std::tm now = localNow(hundredths);
    const double seconds = now.tm_hour * 3600.0 + now.tm_min * 60.0 + now.tm_sec + hundredths / 100.0;
    // Ticks since local midnight, split over CX and DX. At 01:00:00, 3600 seconds give 65543
    // ticks, so CX is 1 and DX is 7.
    const auto ticks = static_cast<uint32_t>(seconds * ticksPerSecond);
    // Reported once for each change of day seen, since lastDay_ is updated right after. While
    // lastDay_ is negative there is no earlier day to compare with.
    const bool midnight = lastDay_ >= 0 && lastDay_ != now.tm_yday;
    lastDay_ = now.tm_yday;
    regs.cx = static_cast<uint16_t>(ticks >> 16);
    regs.dx = static_cast<uint16_t>(ticks & 0xFFFF);
    regs.setAl(midnight ? 1 : 0);
}

void Session::speechEvent(vpc::SpeechDevice::EventKind kind, std::string_view bytes) {
    using Kind = vpc::SpeechDevice::EventKind;
    switch (kind) {
        case Kind::open: speech_.opened(); return;
        case Kind::ioctl: speech_.controlString(bytes); return;
        case Kind::write: speech_.written(bytes); return;
        case Kind::close: speech_.closed(); return;
    }
}

// ---------------------------------------------------------------------------------------
// The installer and the child
// ---------------------------------------------------------------------------------------

void Session::installerEnded() {
    if (remote_ && remotePath_) {
        for (uint16_t at = 0; at < headerBytes; ++at) {
            const uint8_t now = machine_.peek(remoteHeaderSegment, at);
            // Only bytes that differ from the header as received are sent, so a byte the installer
            // left alone does not overwrite what the resident copy has changed since.
            if (now != remote_->header[at]) pokeResidentCopy(*remotePath_, remote_->answer.cx, at, now);
        }
    }
    flush();
    if (video_->tookOver()) writeAll(STDOUT_FILENO, "\x1b[0m");
    video_->setInstallerPhase(false);
}

bool Session::startChild(const std::vector<std::string>& program, std::string_view installerText) {
    video_->setInstallerPhase(false);
    std::vector<std::string> extra;
    presence_ = std::make_unique<PresenceServer>(
        [this](Registers& r) { machine_.interrupt(0x11, r); },
        [this](uint16_t segment, uint16_t offset) { return machine_.peek(segment, offset); },
        [this](uint16_t segment, uint16_t offset, uint8_t value) { machine_.poke(segment, offset, value); });
    // Without a listening socket the child still starts, but its environment gets no socket
    // setting.
    if (presence_->listen())
        extra.push_back(std::string(socketSetting) + "=" + presence_->path());
    else
        presence_.reset();
    const WindowSize size = terminalSize();
    screen_->resize(size.rows, size.columns);
    showScreenSize();
    // The model knows nothing of what the terminal showed before: both start from a clear
    // screen, with the installer's messages again, so that every row means the same.
    const std::string start = "\x1b[0m\x1b[H\x1b[2J" + utf8OfCp437(installerText);
    writeAll(STDOUT_FILENO, start);
    screen_->childOutput(start);
    // The result is dropped on purpose: the terminal has just been sent the same bytes, and the
    // call only brings the model's record of what is shown up to date.
    screen_->terminalUpdate();
    child_ = host::startChild(program, size, extra);
    // Done only once the child has started, so that a failed start can still be reported on
    // standard error.
    if (child_) silenceStandardError();
    return child_.has_value();
}

// The loop has no exit of its own; the HostEnd thrown by endWith, deep inside the key wait, is
// what leaves it.
void Session::runForeground() {
    for (;;) {
        Registers regs{};
        regs.ax = foregroundFunction;
        regs.flags = 0x0202;
        // The key is asked for through the machine's interrupt, so AX need not hold the key
        // delivered last; passToChild compares the two.
        machine_.interrupt(0x16, regs);
        passToChild(regs.ax);
    }
}

// Prefers the exact bytes the terminal sent for the key, provided the word is still that of the
// last key delivered. Otherwise the low byte goes as one character: 0x1C0D sends 0x0D. A word with
// a zero low byte and no known bytes sends nothing.
void Session::passToChild(uint16_t keyWord) {
    std::string bytes;
    if (lastKey_ && lastKey_->word == keyWord && !lastKey_->bytes.empty())
        bytes = lastKey_->bytes;
    else if (lowByte(keyWord) != 0)
        bytes = std::string(1, static_cast<char>(lowByte(keyWord)));
    // Forgotten after one use, so a later equal word from elsewhere does not bring back old bytes.
    lastKey_.reset();
    sendToChild(bytes);
    screen_->setSystemCursor(std::nullopt);
}

// Bytes for the child wait here while its input is full: the loop goes on reading its
// output meanwhile, so a child that echoes a long paste never blocks the host.
void Session::sendToChild(std::string_view bytes) {
    // With no child to read them, or after its output has closed, the bytes are dropped. This also
    // covers answers from the screen model before the child exists.
    if (!child_ || childOutputClosed_) return;
    toChild_.append(bytes);
    writeToChild();
}

void Session::writeToChild() {
    while (!toChild_.empty()) {
        // May take only part: if 4096 of 10000 bytes go out, 5904 stay at the front and the loop
        // tries again, so order is kept.
        const ssize_t put = ::write(child_->master, toChild_.data(), toChild_.size());
        if (put > 0) {
            toChild_.erase(0, static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        // On EAGAIN the rest is kept, and waitForKey asks poll for POLLOUT until it has gone.
        if (put < 0 && errno != EAGAIN) toChild_.clear();  // the child's terminal is gone
        return;
    }
}

void Session::deliver(const DecodedKey& key) {
    lastKey_ = key;
    // Lets a later shift-flags call answer with the state that belonged to this key.
    machine_.poke(biosDataSegment, biosKeyboardFlagsOffset, key.shiftFlags);
    refreshClock();
    // The directory is followed only while no system cells cover the child's screen, so it does
    // not shift under an open menu.
    if (screen_->overlayEmpty()) followChildDirectory();
}

void Session::refreshClock() {
    long hundredths = 0;
    const std::tm now = localNow(hundredths);
    // A DOS date counts years from 1980 in seven bits, so 1980 + 127 = 2107 is the last it can
    // hold.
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
    // This is a process group number, used below as the process number of the group's leader. If
    // that process is gone or its folder cannot be read, the last directory holds.
    const pid_t foreground = ::tcgetpgrp(child_->master);
    if (foreground <= 0) return;
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/" + std::to_string(foreground) + "/cwd", error);
    if (error) return;
    const auto location = dosLocationOf(folder, settings_.drives);
    if (!location) return;
    try {
        // Comes before the drive change: if it throws, the current drive is still the old one.
        machine_.dos.setCurrentDirectory(location->drive, location->directory);
        machine_.dos.setCurrentDrive(location->drive);
    } catch (const std::invalid_argument&) {
        // A folder DOS cannot name stays out of reach; the last one holds.
    }
}

// ---------------------------------------------------------------------------------------
// The event loop
// ---------------------------------------------------------------------------------------

const DecodedKey* Session::waitForKey(bool block) {
    for (;;) {
        // Decodes just until one key is ready; further bytes stay in the decoder for later calls.
        // Reports from the terminal are not keys and are dropped here.
        while (ready_.empty()) {
            auto key = decoder_.next(false);
            if (!key) break;
            if (key->kind != KeyKind::report) ready_.push_back(std::move(*key));
        }
        if (!ready_.empty()) return &ready_.front();

        flush();
        // With system cells on the screen the child's output is not read, since it would be
        // written straight over them. It waits in the child's terminal meanwhile.
        const bool childMayRun = screen_->overlayEmpty();
        if (childMayRun) endOfPopupChores();
        // Both are needed: the exit status alone may arrive while output is still unread.
        if (childMayRun && childStatus_ && childOutputClosed_) endWith(exitCodeOf(*childStatus_));

        if (!::isatty(STDIN_FILENO) && !child_) {
            std::fprintf(stderr, "parlotex: standard input is not a terminal\n");
            endWith(2);
        }
        RawMode::enter();

        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}, {signals_, POLLIN, 0}};
        const bool readChild = child_ && childMayRun && !childOutputClosed_;
        const auto childEvents = static_cast<short>((readChild ? POLLIN : 0) | (toChild_.empty() ? 0 : POLLOUT));
        // Left out when nothing is wanted of it, because poll reports a hang-up even for an entry
        // with no events, and the loop would then spin.
        if (child_ && childEvents != 0) watched.push_back({child_->master, childEvents, 0});
        if (presence_) watched.push_back({presence_->descriptor(), POLLIN, 0});
        // The wait for more of a key runs from when its first bytes came, however busy
        // the child's output keeps the loop meanwhile.
        int wait = block ? -1 : 0;
        if (decoder_.hasPending()) {
            const auto waited = std::chrono::steady_clock::now() - pendingSince_;
            // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of polling with 0 over
            // and over.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(KeyDecoder::escapeWait - waited);
            if (left.count() <= 0) {
                // The time for more bytes has run out, so the decoder must settle for what it has,
                // as with a lone Escape.
                if (auto key = decoder_.next(true); key && key->kind != KeyKind::report) ready_.push_back(*key);
                continue;
            }
            wait = static_cast<int>(left.count());
        }
        const int ready = ::poll(watched.data(), watched.size(), wait);
        // An interrupted poll is no failure: no entry has events then, and the loop goes round
        // again.
        if (ready < 0 && errno != EINTR) endWith(1);
        if (ready == 0) {
            // With bytes pending, the timeout means that the wait for the rest of a key is over;
            // the next pass settles it even for a non-blocking call.
            if (decoder_.hasPending() || block) continue;
            return nullptr;
        }
        for (const pollfd& entry : watched) {
            if (entry.revents == 0) continue;
            if (entry.fd == STDIN_FILENO) readTerminal();
            else if (entry.fd == signals_) {
                while (const int number = SignalPipe::take()) handleSignal(number);
            } else if (child_ && entry.fd == child_->master) {
                if (entry.revents & POLLOUT) writeToChild();
                if (readChild && (entry.revents & (POLLIN | POLLHUP | POLLERR))) pumpChild();
                // Nobody is left to take the waiting bytes. Clearing them also stops the request
                // for POLLOUT, which would wake poll at once each time.
                if (!readChild && (entry.revents & (POLLHUP | POLLERR))) toChild_.clear();
            }
            else if (presence_ && entry.fd == presence_->descriptor()) presence_->serveOne();
        }
        if (!block && ready_.empty() && !decoder_.hasPending()) return nullptr;
    }
}

void Session::readTerminal() {
    char bytes[terminalReadSize];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
        // Must be tested before the feed, while the decoder still shows whether these are the
        // first bytes of a key.
        if (!decoder_.hasPending()) pendingSince_ = std::chrono::steady_clock::now();
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)));
        return;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal went away: the child gets its hang-up, as from a real terminal.
        if (child_) ::kill(child_->pid, SIGHUP);
        // 128 plus 1, the number of SIGHUP, as a shell reports a program ended by it.
        endWith(129);
    }
}

// Reads until the child's terminal has nothing more, which relies on its descriptor being
// non-blocking; otherwise the loop would hang at the first pause in the output.
void Session::pumpChild() {
    char bytes[terminalReadSize];
    for (;;) {
        const ssize_t got = ::read(child_->master, bytes, sizeof bytes);
        if (got > 0) {
            const std::string_view output(bytes, static_cast<std::size_t>(got));
            writeAll(STDOUT_FILENO, output);  // unchanged
            screen_->childOutput(output);
            screen_->setSystemCursor(std::nullopt);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        // EIO: every process of the child's terminal has closed it.
        childOutputClosed_ = true;
        // SIGCHLD may have collected the status already, and a process can be waited for only
        // once. If it cannot be had, 0 stands in.
        if (!childStatus_) {
            int status = 0;
            if (::waitpid(child_->pid, &status, 0) == child_->pid) childStatus_ = status;
            else childStatus_ = 0;
        }
        return;
    }
}

void Session::handleSignal(int number) {
    switch (number) {
        case SIGWINCH: {
            const WindowSize size = terminalSize();
            screen_->resize(size.rows, size.columns);
            showScreenSize();
            if (child_) resizeChild(*child_, size);
            return;
        }
        case SIGCHLD: {
            int status = 0;
            // One SIGCHLD can stand for several ended processes, so this collects until none is
            // left. Those other than the child are reaped and their status ignored.
            for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;)
                if (child_ && pid == child_->pid) childStatus_ = status;
            // What the child wrote before it ended is still to be shown.
            if (childStatus_ && child_ && !childOutputClosed_ && screen_->overlayEmpty()) {
                pumpChild();
                // Set even if reading stopped for lack of data: a background process holding the
                // child's terminal open would otherwise keep the session from ending.
                childOutputClosed_ = true;
            }
            return;
        }
        default:
            if (child_) ::kill(child_->pid, SIGHUP);
            // Follows the shell's convention: SIGTERM, number 15, gives 143.
            endWith(128 + number);
    }
}

void Session::showScreenSize() {
    const int columns = std::min(screen_->columns(), 0xFFFF);
    // The word is stored low byte first: 300 columns, 0x012C, become 0x2C and then 0x01.
    machine_.poke(biosDataSegment, biosColumnsOffset, lowByte(static_cast<uint16_t>(columns)));
    machine_.poke(biosDataSegment, biosColumnsOffset + 1, highByte(static_cast<uint16_t>(columns)));
    // The byte holds the last row's number, so 25 rows give 24, and the cap at 256 keeps the
    // result within 255.
    machine_.poke(biosDataSegment, biosLastRowOffset, static_cast<uint8_t>(std::min(screen_->rows(), 256) - 1));
}

void Session::flush() {
    const std::string update = screen_->terminalUpdate();
    if (!update.empty()) writeAll(STDOUT_FILENO, update);
}

// Runs on each pass of the wait loop with an empty overlay, so often there is nothing to finish or
// close.
void Session::endOfPopupChores() {
    for (PrinterPort& printer : printers_) printer.finishJob();
    for (SerialLine& port : serialPorts_) port.close();
}

// Does not return, and callers count on that. The screen is brought up to date first, and the
// terminal's mode is given back before the throw.
void Session::endWith(int exitCode) {
    flush();
    speech_.shutDown();
    restoreStandardError();
    RawMode::restore();
    throw HostEnd{exitCode};
}

}  // namespace host
