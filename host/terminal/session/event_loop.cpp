// The event loop behind the BIOS key read: the terminal's bytes, the child's output
// (while the system has no cells of its own on the screen), signals and the presence
// socket.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "host/terminal/session/session.h"
#include "host/terminal/tty/terminal.h"

namespace host {

namespace {

constexpr int terminalReadSize = 16384;  // a flood comes in reads of this size: fewer calls per megabyte
constexpr std::size_t childBatchSize = 64 * 1024;
// Reads smaller than this are gathered up to it: a program writing line by line costs the
// terminal a write per 2 KiB, not one per line. A flood comes in reads of 4 KiB and more
// (a pseudo-terminal's buffer), each passed on at once so that the terminal keeps busy.
constexpr std::size_t gatherSize = 2048;
constexpr int modelCatchUpMs = 1;
constexpr const char* keysUnambiguous = "\x1b[>1u";  // the keyboard enhancement pushed
constexpr const char* keysAsBefore = "\x1b[<u";      // and popped
constexpr const char* pasteMarked = "\x1b[?2004h";  // bracketed paste on
constexpr const char* pasteUnmarked = "\x1b[?2004l";
constexpr std::size_t mostQueued = 256 * 1024;  // of the child's output, for the terminal
constexpr int endingWaitMs = 100;

}  // namespace

const DecodedKey* Session::waitForKey(bool block) {
    for (;;) {
        while (ready_.empty()) {
            auto key = decoder_.next(false);
            if (!key) break;
            take(std::move(*key));
        }
        if (!ready_.empty()) {
            catchUpModel();  // the system reads the screen as the key finds it
            return &ready_.front();
        }

        const bool childMayRun = !popupInProgress();
        askForUnambiguousKeys(!childMayRun);  // before the menu is drawn, or after it has gone
        if (child_ && childMayRun) {
            // Whatever the system left on the screen (rows put back after a resize no
            // longer match) goes: the child's screen leads again, in its own modes.
            screen_->clearOverlay();
            screen_->setSystemCursor(std::nullopt);
            showScreenSize();
        }
        if (childMayRun) listenerDue();
        flush();
        speech_.speakPending();
        if (childMayRun) endOfPopupChores();
        if (childMayRun && childStatus_ && childOutputClosed_) endWith(exitCodeOf(*childStatus_));

        if (!child_ && !::isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "parlotex: standard input is not a terminal\n");
            endWith(2);
        }
        RawMode::enter();

        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}, {signals_, POLLIN, 0}};
        // While the terminal is behind, the child waits for it in its own terminal.
        const bool readChild = child_ && childMayRun && !childOutputClosed_ && terminal_.queued() < mostQueued;
        const auto childEvents = static_cast<short>((readChild ? POLLIN : 0) | (toChild_.empty() ? 0 : POLLOUT));
        if (child_ && childEvents != 0) watched.push_back({child_->master, childEvents, 0});
        if (presence_) watched.push_back({presence_->descriptor(), POLLIN, 0});
        if (speech_.endDescriptor() >= 0) watched.push_back({speech_.endDescriptor(), POLLIN, 0});
        if (terminal_.queued() > 0) watched.push_back({terminal_.descriptor(), POLLOUT, 0});
        // The wait for more of a key runs from when its first bytes came, however busy
        // the child's output keeps the loop meanwhile.
        int wait = block ? -1 : 0;
        if (decoder_.hasPending()) {
            const auto waited = std::chrono::steady_clock::now() - pendingSince_;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(KeyDecoder::escapeWait - waited);
            if (left.count() <= 0) {
                if (auto key = decoder_.next(true)) take(std::move(*key));
                continue;
            }
            wait = static_cast<int>(left.count());
        }
        // The screen model takes the child's output once the child pauses, or a batch is full.
        const bool modelBehind = !modelInput_.empty();
        if (modelBehind) wait = wait < 0 ? modelCatchUpMs : std::min(wait, modelCatchUpMs);
        if (const auto due = listener_ && childMayRun ? listener_->dueAt() : std::nullopt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
            const int untilDue = static_cast<int>(std::max<long>(left.count(), 0));
            wait = wait < 0 ? untilDue : std::min(wait, untilDue);
        }
        const int ready = ::poll(watched.data(), watched.size(), wait);
        if (ready < 0 && errno != EINTR) endWith(1);
        if (ready == 0 && modelBehind) {
            catchUpModel();
            continue;
        }
        if (ready == 0) {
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
                if (!readChild && (entry.revents & (POLLHUP | POLLERR))) toChild_.clear();
            }
            else if (presence_ && entry.fd == presence_->descriptor()) presence_->serveOne();
            else if (entry.fd == speech_.endDescriptor()) speech_.takeEnds();  // the next text, if one waits
            else if (entry.fd == terminal_.descriptor()) terminal_.writeSome();
        }
        if (!block && ready_.empty() && !decoder_.hasPending()) return nullptr;
    }
}

// The terminal's answers to the child's queries go to the child, not to the BIOS; a
// modifier key on its own or a key let go is no key.
void Session::take(DecodedKey key) {
    switch (key.kind) {
        case KeyKind::report:
            if (!answersKeyboardQuery(key)) sendToChild(key.bytes);
            return;
        case KeyKind::modifier: modifierEvent(key); return;
        case KeyKind::release: return;
        case KeyKind::key:
        case KeyKind::unknown:
        case KeyKind::paste:
            keyTyped(key);
            ready_.push_back(std::move(key));
            return;
    }
}

void Session::readTerminal() {
    char bytes[terminalReadSize];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
        if (!decoder_.hasPending()) pendingSince_ = std::chrono::steady_clock::now();
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)));
        return;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal went away: the child gets its hang-up, as from a real terminal.
        if (child_) ::kill(child_->pid, SIGHUP);
        endWith(129);
    }
}

// What the child wrote is read until its terminal holds no more (false), or until a batch
// has come or the terminal is behind (true: the loop sees to the keys and the terminal
// first). Small reads (a program that writes line by line) are gathered while more keeps
// coming, and each piece is queued for the terminal at once, so that the terminal never
// waits on the screen model: in a flood it draws while the host parses. The screen model takes its
// input in batches as large as a flood makes them, so that it can leave out the lines
// that scroll off unseen: when a batch is full, when the child pauses, and before
// anything reads the screen (a key, a new size).
bool Session::pumpChild() {
    char bytes[terminalReadSize];
    std::size_t gathered = 0;
    for (std::size_t passed = 0; passed < childBatchSize && terminal_.queued() < mostQueued;) {
        const ssize_t got = ::read(child_->master, bytes + gathered, sizeof bytes - gathered);
        if (got > 0) {
            gathered += static_cast<std::size_t>(got);
            if (gathered < gatherSize) continue;
            passChildOutput(std::string_view(bytes, gathered));
            passed += std::exchange(gathered, 0);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        passChildOutput(std::string_view(bytes, gathered));
        if (got < 0 && errno == EAGAIN) return false;
        // EIO: every process of the child's terminal has closed it. A child that goes on
        // running without it (a daemon) keeps the session until it ends, told by SIGCHLD.
        childOutputClosed_ = true;
        if (!childStatus_) {
            int status = 0;
            const pid_t ended = ::waitpid(child_->pid, &status, WNOHANG);
            if (ended == child_->pid) childStatus_ = status;
            else if (ended < 0) childStatus_ = 0;  // reaped already: nothing left to wait for
        }
        return false;
    }
    return true;
}

void Session::passChildOutput(std::string_view bytes) {
    if (bytes.empty()) return;
    if (listener_) listener_->childWrote(std::chrono::steady_clock::now());
    terminal_.queue(bytes);  // unchanged
    modelInput_ += bytes;
    if (modelInput_.size() >= childBatchSize) catchUpModel();
    screen_->setSystemCursor(std::nullopt);
}

void Session::catchUpModel() {
    if (modelInput_.empty()) return;
    screen_->childOutput(modelInput_, [this] { terminal_.writeSome(); });
    modelInput_.clear();
    if (const int key = screen_->childModes().leavingKey(); key != leavingKey_) {
        leavingKey_ = key;
        setCrashBytes();
    }
}

// What the listening user is to hear of the child, spoken when it is due and the child's
// screen is up to date and not under the menu.
void Session::listenerDue() {
    const auto due = listener_ ? listener_->dueAt() : std::nullopt;
    if (!due || !screen_->overlayEmpty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (*due > now) return;
    catchUpModel();
    listener_->due(now);
}

void Session::handleSignal(int number) {
    switch (number) {
        case SIGWINCH: {
            catchUpModel();  // drawn at the old size
            const WindowSize size = terminalSize();
            screen_->resize(size.rows, size.columns);
            // The open menu goes on in the rows it has (what the window cannot show is
            // kept aside); the BIOS tells of the new size once it has closed.
            if (!popupInProgress()) showScreenSize();
            if (child_) resizeChild(*child_, size);
            return;
        }
        case SIGCHLD: {
            int status = 0;
            for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
                if (child_ && pid == child_->pid) childStatus_ = status;
                for (PrinterPort& printer : printers_) printer.jobEnded(pid, status);
            }
            // What the child wrote before it ended is still to be shown.
            if (childStatus_ && child_ && !childOutputClosed_ && !popupInProgress()) {
                while (pumpChild()) terminal_.drain();
                childOutputClosed_ = true;
            }
            return;
        }
        case SIGCONT:  // stopped by SIGSTOP, or continued after a stop of its own
            if (SignalPipe::continues() != continuesSeen_) takeTerminalAgain();
            return;
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
            stopAndContinue(number);
            return;
        default:
            if (SignalPipe::endsHost(number)) endBySignal(number);
    }
}

// The child gets its hang-up, as from a terminal that went away; one the host stopped
// with it is continued to take it.
void Session::endBySignal(int number) {
    if (child_) ::kill(child_->pid, SIGHUP);
    if (child_ && childStopped_) ::kill(-child_->pid, SIGCONT);
    endWith(128 + number);
}

// Stopped as a full-screen program stops: the terminal handed back to the shell first,
// taken again once the host continues.
void Session::stopAndContinue(int number) {
    handTerminalBack();
    stopAs(number);
    takeTerminalAgain();
}

// The terminal as the host found it, as at the host's end, the menu taken down but kept.
void Session::handTerminalBack() {
    if (handedBack_) return;
    handedBack_ = true;
    terminal_.drain();
    if (child_) {
        catchUpModel();
        askForUnambiguousKeys(false);
        keptSystemCells_ = screen_->takeSystemCells();
        flush();
        terminal_.write(screen_->leavingBytes() + keyEventsOff());
    }
    // The shell's own title back meanwhile; pushed again when the host goes on.
    if (std::exchange(titlePushed_, false)) terminal_.write(titlePopped);
    setCrashBytes();
    RawMode::restore();
}

// Raw mode, the child's modes and its screen again, at the terminal's size now. A host
// continued in the background stops again first, as the terminal stops any program that
// sets it from there.
void Session::takeTerminalAgain() {
    // Continued to end (kill %1 sends TERM, then CONT): the terminal stays the shell's.
    if (const int ending = SignalPipe::endingCaught()) endBySignal(ending);
    for (;;) {
        continuesSeen_ = SignalPipe::continues();
        if (inForeground()) break;
        // A shell that ends a stopped job may continue it just before it sends the signal
        // that ends it: a moment for that signal (any signal cuts the wait short).
        ::poll(nullptr, 0, endingWaitMs);
        if (const int ending = SignalPipe::endingCaught()) endBySignal(ending);
        stopAs(SIGTTOU);
        if (SignalPipe::continues() == continuesSeen_) break;  // nothing may stop it: go on
    }
    if (RawMode::on() || std::exchange(handedBack_, false)) RawMode::enterAgain();
    if (!child_) return;
    screen_->putSystemCells(std::exchange(keptSystemCells_, {}));
    terminal_.write(keyEventsOn() + std::string(titlePushed) + screen_->childModes().entering());
    titlePushed_ = true;
    setCrashBytes();
    handleSignal(SIGWINCH);  // a size changed meanwhile reaches the model and the child
    screen_->forgetTerminal();
    flush();
}

void Session::flush() {
    const std::string update = screen_->terminalUpdate();
    if (!update.empty()) terminal_.write(update);
}

void Session::endOfPopupChores() {
    for (PrinterPort& printer : printers_) printer.finishJob();
    for (SerialLine& port : serialPorts_) port.close();
}

// While the menu is open the host has the keyboard to itself: the terminal is asked for
// the progressive keyboard enhancement, in which Esc comes as CSI 27 u, whole at once, with
// no wait to tell it from the start of a sequence. A terminal without it ignores both
// requests and sends a lone ESC, which waits as before. A crash asks for it no more.
// The terminal is also asked to mark a paste, if the child has not asked already, so that
// a paste types no menu keys; with the menu closed the terminal is as the child set it.
void Session::askForUnambiguousKeys(bool on) {
    if (on == unambiguousKeys_) return;
    std::string request = on ? keysUnambiguous : keysAsBefore;
    if (on ? !screen_->childModes().bracketedPaste() : pasteMarksAsked_) {
        request += on ? pasteMarked : pasteUnmarked;
        pasteMarksAsked_ = on;
    }
    terminal_.write(request);
    unambiguousKeys_ = on;
    setCrashBytes();
}

void Session::setCrashBytes() {
    RawMode::setCrashBytes(screen_->leavingBytes() + (unambiguousKeys_ ? keysAsBefore : "") +
                           std::string(titlePushed_ ? titlePopped : "") + keyEventsOff());
}

// The terminal is left as the host found it: the child's screen without the menu, the
// keyboard as it was, and the modes a killed program left set turned off. Ended while
// stopped, the host has given the terminal back already: it is the shell's.
void Session::endWith(int exitCode) {
    terminal_.drain();
    askForUnambiguousKeys(false);
    if (child_ && !handedBack_) {
        catchUpModel();
        screen_->clearOverlay();
        screen_->setSystemCursor(std::nullopt);
        flush();
        terminal_.write(screen_->leavingBytes());
        if (titlePushed_) terminal_.write(titlePopped);
    } else if (!handedBack_) {
        flush();
    }
    terminal_.write(keyEventsOff());
    speech_.shutDown();
    restoreStandardError();
    RawMode::restore();
    for (PrinterPort& printer : printers_) {
        printer.finishJob();  // the last pop-up's, whose end is not waited for
        writeAll(STDERR_FILENO, printer.takeFailures());
    }
    throw HostEnd{exitCode};
}


}  // namespace host
