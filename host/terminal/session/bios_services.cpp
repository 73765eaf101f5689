// The BIOS behind the virtual PC's vectors on the terminal host: the keyboard's keys from
// the terminal, int 11h asking a resident copy over its socket, int 1Ah from the
// real clock, and the speech device's events for the speech engine.
#include <unistd.h>

#include <utility>

#include "core/interrupt_hooks.h"
#include "core/resident_state.h"
#include "host/terminal/text/codepage.h"
#include "menu/line_editor.h"
#include "screen/drawing.h"
#include "screen/key_reading.h"
#include "host/terminal/session/local_clock.h"
#include "host/terminal/session/session.h"
#include "host/terminal/tty/terminal.h"

namespace host {

namespace {

constexpr double ticksPerSecond = 1193182.0 / 65536.0;

// A character typed that code page 437 has no byte for ("中"): the menu cannot take it.
bool isForeignCharacter(const DecodedKey& key) {
    if (key.kind != KeyKind::unknown) return false;
    const auto character = firstUtf8Character(key.bytes);
    return character && character->length == key.bytes.size() && character->character >= 0x80;
}

// A character the line editor types into a cell (not Esc, Enter, Tab or Backspace).
bool typesCharacter(uint16_t word) {
    const KeyRead key = classifyKeyWord(word);
    return !key.extended && key.code != 0x1B && key.code != 0x0D && key.code != 0x09 && key.code != 0x08;
}

}  // namespace

// A name longer than its field: the menu's editor would push the field's last character
// out (inserting into a full field), type over the one just typed at the WRITE field's
// end (where the cursor stays), or ignore the key on the label after the READ field (as
// on any label). A Linux user's long names are common: the key is refused with the bell.
bool Session::typedPastNameField(const DecodedKey& key) const {
    const auto cursor = screen_->systemCursor();
    if (!cursor || !typesCharacter(key.word)) return false;
    if (cursor->row != menuScreenTop()) return false;
    const int column = cursor->column;
    if (isProtectedColumn(MenuCursor{nameRow, static_cast<uint8_t>(column)})) return true;
    const Field field = column <= readField.end ? readField : writeField;
    const bool full = screen_->readCell(cursor->row, field.end).character != blank;
    const bool inserting = !isSet(residentState.overwriteMode) && column < field.end;
    return full && (inserting || column == lastColumn);
}

// While the menu is open, a character it cannot show, or one that would not fit in a name
// field, is refused with the bell, not lost unheard. A paste is never a key.
std::optional<uint16_t> Session::firstKey(bool read) {
    if (video_->holdsInstallerText()) {
        if (!::isatty(STDIN_FILENO)) throw NoTerminal{};
        video_->releaseHeldText();  // the installer's prompt shows before its key is read
    }
    if (read) rowsCutOff_ = false;  // TALK mode's rows are over
    if (read) video_->keyRead();
    if (read && menuSpeech_) menuSpeech_->keyReadBegins();
    for (;;) {
        const DecodedKey* key = waitForKey(read);
        if (key == nullptr) return std::nullopt;
        if (key->kind == KeyKind::paste) {
            takePaste();
            continue;
        }
        if (read && !screen_->overlayEmpty() &&
            (isForeignCharacter(*key) || (popupInProgress() && typedPastNameField(*key)))) {
            if (optionOn(optBeep)) terminal_.write("\a");
            ready_.pop_front();
            continue;
        }
        return key->word;
    }
}

// With the menu closed a paste goes to the child as it came, its marks only to a child
// that asked for them. Into the menu (or the installer's prompt) it is typed: its
// characters as keys, the bell for what it held that no key of the menu may be.
void Session::takePaste() {
    const DecodedKey piece = std::move(ready_.front());
    ready_.pop_front();
    if (child_ && !popupInProgress()) {
        sendToChild(screen_->childModes().bracketedPaste() ? std::string_view(piece.bytes) : pastedBytes(piece));
        return;
    }
    bool leftOut = false;
    const std::vector<DecodedKey> typed = pastedKeys(pastedBytes(piece), leftOut);
    ready_.insert(ready_.begin(), typed.begin(), typed.end());
    if (piece.pasteOpens) pasteRefused_ = false;
    if (leftOut && !std::exchange(pasteRefused_, true) && optionOn(optBeep)) terminal_.write("\a");  // once a paste
}

void Session::keyTaken() {
    if (menuSpeech_) menuSpeech_->keyTaken(ready_.front().word);
    // The hot key while no pop-up runs: the keyboard hook is about to open the menu.
    if (child_ && ready_.front().word == residentState.hotKey && !popupInProgress()) tellIfMenuCannotOpen();
    deliver(ready_.front());
    ready_.pop_front();
}

// The pop-up declines a window smaller than the menu and leaves the screen as it is; on a
// terminal, whose size the user chooses, the bell says so, and the menu's speech why.
void Session::tellIfMenuCannotOpen() {
    std::string why;
    if (screen_->columns() < menuColumns)
        why = "menu needs 80 columns, the terminal has " + std::to_string(screen_->columns());
    else if (screen_->rows() < menuRows)
        why = "menu needs 5 rows, the terminal has " + std::to_string(screen_->rows());
    else
        return;
    if (optionOn(optBeep)) terminal_.write("\a");
    if (menuSpeech_) speech_.say(why, SpeechPriority::message);
}

void Session::keyDropped() { ready_.pop_front(); }

void Session::storeKey(uint16_t keyWord) { ready_.push_back(DecodedKey{KeyKind::key, keyWord, 0, {}}); }

std::size_t Session::keysWaiting() const { return ready_.size(); }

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
        case Kind::write:
            if (rowsCutOff_) return;
            speech_.writtenText(video_->spokenText(bytes));
            if (screen_->overlayEmpty()) talkRowWritten();  // TALK mode's, not the menu's line
            return;
        case Kind::close: speech_.closed(); return;
    }
}


}  // namespace host
