// Terminal input to BIOS key words.
//
// The bytes a terminal sends for one key press (a character, a control byte, ESC and a
// letter for Alt, a CSI or SS3 sequence for the grey and function keys, a UTF-8
// sequence) become one DecodedKey: the key word the BIOS would return for the same key
// on a US keyboard, the Shift state where the bytes tell it, and the very bytes typed,
// so that a key the system does not consume reaches the child unchanged.
//
// A lone ESC cannot be told from the start of a sequence until the terminal has been
// quiet for a moment: the caller waits `escapeWait` and then calls next(true). A terminal
// with the progressive keyboard enhancement turned on sends Esc as CSI 27 u, and every
// key with Alt or Ctrl as CSI code ; modifiers u: those are whole at once, and decode as
// the key of their legacy form. A child that asked for the enhancement itself gets them
// as they came. With the enhancement's flags that report every key as a sequence, with
// its event type, its shifted form and its text (CSI code:shifted ; modifiers:event ;
// text u, and CSI 1 ; modifiers:event A for the grey keys), a key's legacy form is the
// bytes the same key sends without them, and the modifier keys on their own and every key
// let go decode as events of their own.
//
// A paste the terminal brackets (ESC [ 200 ~ ... ESC [ 201 ~, asked for by the child or
// by the host while the menu is open) is no keys at all: it comes as pieces of kind
// `paste` as its bytes arrive, the first holding the opening mark, the last the closing
// one, every byte between as it came (an ESC in it is no Esc or Alt key).
//
// A table decoder of our own rather than libtermkey or libtickit: each key must keep the
// exact bytes it came as (they go on to the child unchanged), the BIOS side is a table
// of scan codes anyway, and libtickit would own the terminal that the child's output
// passes through untouched. libtermkey is no longer developed; its wait for a lone ESC
// is the same idea as the one here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class KeyKind : uint8_t {
    key,      // a key with its BIOS key word
    unknown,  // bytes with no BIOS key (a mouse report, an unknown sequence): word 0
    report,   // the terminal's answer to the child's query: for the child, not the BIOS
    // With the keyboard enhancement's event types: a modifier key pressed or let go on its
    // own (its BIOS flag in shiftFlags), and any other key let go. Neither is a key for
    // the BIOS or the child.
    modifier,
    release,
    paste,    // a piece of a bracketed paste: word 0
};

struct DecodedKey {
    KeyKind kind = KeyKind::key;
    uint16_t word = 0;
    uint8_t shiftFlags = 0;  // BIOS flags byte: bit 1 left Shift, bit 2 Ctrl, bit 3 Alt
    std::string bytes;       // as typed
    // For a key sent in the keyboard enhancement's form: what a terminal without it sends.
    std::string legacyBytes = {};
    bool released = false;  // a modifier key let go
    // For a piece of a paste: it holds the paste's opening mark, its closing mark.
    bool pasteOpens = false, pasteCloses = false;
};

constexpr std::string_view pasteOpening = "\x1b[200~";
constexpr std::string_view pasteClosing = "\x1b[201~";

// The pasted bytes of a piece, without its marks.
std::string_view pastedBytes(const DecodedKey& piece);

// The keys a paste types into the menu: its characters that have a code page 437 byte,
// each as the key typed for it. Line breaks, tabs, ESC and every other control byte are
// left out (none of them may act as a key of the menu); `leftOut` tells whether any was.
std::vector<DecodedKey> pastedKeys(std::string_view pasted, bool& leftOut);

constexpr uint8_t shiftFlagRightShift = 0x01;
constexpr uint8_t shiftFlagLeftShift = 0x02;
constexpr uint8_t shiftFlagCtrl = 0x04;
constexpr uint8_t shiftFlagAlt = 0x08;

class KeyDecoder {
  public:
    static constexpr std::chrono::milliseconds escapeWait{25};

    void feed(std::string_view bytes) { pending_.append(bytes); }

    // The next whole key, if the bytes so far hold one. `quiet`: no more bytes came in
    // the wait, so an ESC or a sequence cut short is taken as it stands.
    std::optional<DecodedKey> next(bool quiet = false);

    // Bytes wait to be told apart by the terminal's quiet. Inside a paste none do: the
    // paste goes on until its closing mark, however long the terminal pauses.
    bool hasPending() const { return !pending_.empty() && !inPaste_; }
    bool inPaste() const { return inPaste_; }

  private:
    std::optional<DecodedKey> pastePiece();

    std::string pending_;
    bool inPaste_ = false;
    bool pasteOpened_ = false;  // the opening mark is still to go out with a piece
};

// Decodes all of `bytes` as if the terminal then went quiet: for tests and tools.
std::optional<DecodedKey> decodeOne(std::string_view bytes);

}  // namespace host
