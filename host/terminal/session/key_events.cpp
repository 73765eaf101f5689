// Speech that stops: a key typed silences speech at once, before the key's own speech; on a
// terminal whose keyboard enhancement reports the modifier keys on their own and the keys
// let go, the BIOS data area's shift flags follow the keys held, so that both Shift keys
// held stop TALK mode by the system's own rule, as on DOS.
//
// The enhancement is asked for only when the terminal answers its query (CSI ? u), and is
// popped at the end. Its modifier and release events reach neither the child nor the
// system; every other key reaches the child in the bytes a terminal without it sends,
// unless the child asked for the enhancement itself.
//
// The system looks at the Shift keys after each row it writes to the speech device. A DOS
// speech device takes a row once the one before it has been spoken; so does the host's:
// while the row before is still being spoken, the host waits for it and for the keys. A
// key typed meanwhile cuts the speech off (the rest of the rows go unsaid, the key is read
// next); both Shift keys held end the wait, and the system ends TALK mode.
#include <poll.h>

#include <chrono>

#include "host/terminal/session/session.h"
#include "host/terminal/tty/terminal.h"

namespace host {

namespace {

constexpr const char* keyboardQuery = "\x1b[?u";
// 1 unambiguous keys, 2 event types, 4 shifted keys, 8 every key as a sequence, 16 its text.
constexpr const char* everyKeyReported = "\x1b[>31u";
constexpr const char* keysAsBefore = "\x1b[<u";
constexpr uint8_t bothShiftKeys = shiftFlagLeftShift | shiftFlagRightShift;
constexpr int rowWaitSliceMs = 50;  // espeak-ng without a sound device reports no ends
constexpr std::chrono::seconds rowWaitLimit{60};  // an engine that never says it is done

// What the terminal sends for the child's mouse and focus reports is no key typed.
bool isReportOfMouseOrFocus(const std::string& bytes) {
    static constexpr std::string_view prefixes[] = {"\x1b[<", "\x1b[M", "\x1b[I", "\x1b[O"};
    for (const std::string_view prefix : prefixes)
        if (bytes.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

}  // namespace

void Session::askForKeyEvents() {
    if (keyEventsAsked_ || keyEvents_) return;
    terminal_.write(keyboardQuery);
    keyEventsAsked_ = true;
}

bool Session::answersKeyboardQuery(const DecodedKey& key) {
    const std::string& bytes = key.bytes;
    if (!keyEventsAsked_ || bytes.size() < 4 || bytes.compare(0, 3, "\x1b[?") != 0 || bytes.back() != 'u') return false;
    keyEventsAsked_ = false;
    keyEvents_ = true;
    terminal_.write(everyKeyReported);
    setCrashBytes();
    return true;
}

std::string Session::keyEventsOff() const { return keyEvents_ ? keysAsBefore : ""; }
std::string Session::keyEventsOn() const { return keyEvents_ ? everyKeyReported : ""; }

bool Session::bothShiftKeysHeld() const {
    return (machine_.peek(biosDataSegment, biosKeyboardFlagsOffset) & bothShiftKeys) == bothShiftKeys;
}

void Session::modifierEvent(const DecodedKey& key) {
    const bool wereHeld = (heldModifiers_ & bothShiftKeys) == bothShiftKeys;
    heldModifiers_ = static_cast<uint8_t>(key.released ? heldModifiers_ & ~key.shiftFlags : heldModifiers_ | key.shiftFlags);
    machine_.poke(biosDataSegment, biosKeyboardFlagsOffset, heldModifiers_);
    if (!wereHeld && (heldModifiers_ & bothShiftKeys) == bothShiftKeys) speech_.silence();
}

// A key's own modifiers tell which are held where no event did: a Shift let go while
// the terminal sent no releases (the menu's own keyboard mode, another window) is let go.
void Session::keyTyped(const DecodedKey& key) {
    if (key.kind == KeyKind::unknown && isReportOfMouseOrFocus(key.bytes)) return;
    speech_.silence();
    if (!keyEvents_) return;
    if (!(key.shiftFlags & shiftFlagLeftShift)) heldModifiers_ &= static_cast<uint8_t>(~bothShiftKeys);
    if (!(key.shiftFlags & shiftFlagCtrl)) heldModifiers_ &= static_cast<uint8_t>(~shiftFlagCtrl);
    if (!(key.shiftFlags & shiftFlagAlt)) heldModifiers_ &= static_cast<uint8_t>(~shiftFlagAlt);
}

// The BIOS flags for a key: with the events, the Shift keys actually held.
uint8_t Session::shiftFlagsOf(const DecodedKey& key) const {
    if (!keyEvents_ || (heldModifiers_ & bothShiftKeys) == 0) return key.shiftFlags;
    return static_cast<uint8_t>((key.shiftFlags & ~bothShiftKeys) | (heldModifiers_ & bothShiftKeys));
}

// The grey keys in the form a child in application cursor mode expects, as a terminal
// without the enhancement would send them.
std::string Session::legacyForChild(std::string bytes) const {
    const bool plainCursorKey = bytes.size() == 3 && bytes[0] == '\x1b' && bytes[1] == '[' &&
                                std::string_view("ABCDHF").find(bytes[2]) != std::string_view::npos;
    if (keyEvents_ && plainCursorKey && screen_->childModes().applicationCursorKeys()) bytes[1] = 'O';
    return bytes;
}

void Session::talkRowWritten() {
    speech_.speakPending();
    const auto giveUp = std::chrono::steady_clock::now() + rowWaitLimit;
    while (speech_.speaking(1) && std::chrono::steady_clock::now() < giveUp) {
        pollfd watched[] = {{STDIN_FILENO, POLLIN, 0},
                            {signals_, POLLIN, 0},
                            {speech_.endDescriptor(), POLLIN, 0},
                            {terminal_.queued() > 0 ? terminal_.descriptor() : -1, POLLOUT, 0}};
        ::poll(watched, 4, rowWaitSliceMs);
        speech_.takeEnds();
        if (watched[3].revents) terminal_.writeSome();
        if (watched[0].revents) readTerminal();
        const bool quiet = std::chrono::steady_clock::now() - pendingSince_ >= KeyDecoder::escapeWait;
        while (auto key = decoder_.next(quiet)) take(std::move(*key));
        if (watched[1].revents)
            while (const int number = SignalPipe::take()) handleSignal(number);
        if (!ready_.empty()) {
            rowsCutOff_ = true;
            return;
        }
        if (bothShiftKeysHeld()) return;
    }
}

}  // namespace host
