// The BIOS behind the virtual PC's vectors on the terminal host: int 16h from the
// terminal's keys, int 11h asking a resident copy over its socket, int 1Ah from the
// real clock, and the speech device's events for the speech engine.
#include <unistd.h>

#include "core/resident_state.h"
#include "host/terminal/codepage.h"
#include "host/terminal/local_clock.h"
#include "host/terminal/session.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

constexpr uint16_t speakerNotice = 0xFDFF;  // the beep's call through int 16h
constexpr uint16_t presenceFunction = 0xFFFD;
constexpr double ticksPerSecond = 1193182.0 / 65536.0;

bool isKeyRead(uint8_t function) { return function == keyboardRead || function == keyboardReadEnhanced; }
bool isKeyPoll(uint8_t function) { return function == keyboardPoll || function == keyboardPollEnhanced; }

constexpr uint8_t lastStandardScan = 0x84;
bool isEnhancedOnly(uint16_t word) { return lowByte(word) == 0 && highByte(word) > lastStandardScan; }

// A character typed that code page 437 has no byte for ("中"): the menu cannot take it.
bool isForeignCharacter(const DecodedKey& key) {
    if (key.kind != KeyKind::unknown) return false;
    const auto character = firstUtf8Character(key.bytes);
    return character && character->length == key.bytes.size() && character->character >= 0x80;
}

void setZero(Registers& regs, bool zero) {
    regs.flags = static_cast<uint16_t>(zero ? regs.flags | flagZero : regs.flags & ~flagZero);
}

}  // namespace

void Session::keyboardService(Registers& regs) {
    if (regs.ax == speakerNotice) {
        terminal_.write("\a");  // the terminal's bell rings for the speaker
        return;
    }
    if (video_->holdsInstallerText()) {
        if (!::isatty(STDIN_FILENO)) throw NoTerminal{};
        video_->releaseHeldText();  // the installer's prompt shows before its key is read
    }
    const uint8_t function = regs.ah();
    if (isKeyRead(function)) {
        if (menuSpeech_) menuSpeech_->keyReadBegins();
        const DecodedKey* key = waitForKey(true);
        // The standard read never delivers the 101-key keyboard's own keys (F11, F12,
        // Alt with a grey key): a PC BIOS throws them away for it. While the menu is
        // open, a character it cannot show is refused with the bell, not lost unheard.
        for (;;) {
            const bool menuOpen = !screen_->overlayEmpty();
            if (menuOpen && isForeignCharacter(*key)) {
                if (optionOn(optBeep)) terminal_.write("\a");
            } else if (!(function == keyboardRead && isEnhancedOnly(key->word))) {
                break;
            }
            ready_.pop_front();
            key = waitForKey(true);
        }
        regs.ax = key->word;
        if (menuSpeech_) menuSpeech_->keyTaken(key->word);
        deliver(*key);
        ready_.pop_front();
        return;
    }
    if (isKeyPoll(function)) {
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
        ready_.push_back(DecodedKey{KeyKind::key, regs.cx, 0, {}});
        regs.setAl(0);
    }
}

void Session::equipmentService(Registers& regs) {
    if (regs.ax == presenceFunction && remotePath_) {
        if (auto copy = askResidentCopy(*remotePath_, regs)) {
            const uint16_t flags = regs.flags;
            regs = copy->answer;
            regs.flags = flags;
            if (copy->hasHeader) {
                // The resident block's header, mapped where this machine's installer reads it.
                remote_ = copy;
                for (uint16_t at = 0; at < headerBytes; ++at) machine_.poke(remoteHeaderSegment, at, copy->header[at]);
                regs.cx = remoteHeaderSegment;
            }
            return;
        }
    }
    regs.ax = vpc::Machine::equipmentWord;
}

void Session::timerService(Registers& regs) {
    long hundredths = 0;
    const std::tm now = localNow(hundredths);
    const double seconds = now.tm_hour * 3600.0 + now.tm_min * 60.0 + now.tm_sec + hundredths / 100.0;
    const auto ticks = static_cast<uint32_t>(seconds * ticksPerSecond);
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
        case Kind::write: speech_.writtenText(video_->spokenText(bytes)); return;
        case Kind::close: speech_.closed(); return;
    }
}


}  // namespace host
