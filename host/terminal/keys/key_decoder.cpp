#include "host/terminal/keys/key_decoder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/terminal/text/codepage.h"
#include "platform/virtualpc/keyboard.h"

namespace host {

namespace {

constexpr char escape = 0x1B;

// A grey or function key: its scan code alone, with Shift, with Ctrl and with Alt, as a
// BIOS on a 101-key keyboard delivers them (character code 0).
struct GreyKey {
    uint8_t plain, shift, ctrl, alt;
};

constexpr GreyKey f1{0x3B, 0x54, 0x5E, 0x68}, f2{0x3C, 0x55, 0x5F, 0x69}, f3{0x3D, 0x56, 0x60, 0x6A},
    f4{0x3E, 0x57, 0x61, 0x6B}, f5{0x3F, 0x58, 0x62, 0x6C}, f6{0x40, 0x59, 0x63, 0x6D},
    f7{0x41, 0x5A, 0x64, 0x6E}, f8{0x42, 0x5B, 0x65, 0x6F}, f9{0x43, 0x5C, 0x66, 0x70},
    f10{0x44, 0x5D, 0x67, 0x71}, f11{0x85, 0x87, 0x89, 0x8B}, f12{0x86, 0x88, 0x8A, 0x8C};
constexpr GreyKey home{0x47, 0x47, 0x77, 0x97}, up{0x48, 0x48, 0x8D, 0x98}, pageUp{0x49, 0x49, 0x84, 0x99},
    left{0x4B, 0x4B, 0x73, 0x9B}, right{0x4D, 0x4D, 0x74, 0x9D}, end{0x4F, 0x4F, 0x75, 0x9F},
    down{0x50, 0x50, 0x91, 0xA0}, pageDown{0x51, 0x51, 0x76, 0xA1}, insert{0x52, 0x52, 0x92, 0xA2},
    del{0x53, 0x53, 0x93, 0xA3};
// The keypad's 5 with NumLock off (Begin): a PC reports no Alt form of it, so Alt takes
// the free scan code between its neighbours', for the review keys.
constexpr GreyKey center{0x4C, 0x4C, 0x8F, 0x9C};

// CSI or SS3 sequences that end in a letter: ESC [ A, ESC O P, ESC [ 1 ; 5 A ...
struct LetterKey {
    char final;
    GreyKey key;
};
constexpr LetterKey letterKeys[] = {
    {'A', up}, {'B', down}, {'C', right}, {'D', left}, {'E', center}, {'H', home}, {'F', end},
    {'P', f1}, {'Q', f2},   {'R', f3},    {'S', f4},
};

// ESC [ n ~ sequences (VT220 and xterm), by n.
struct TildeKey {
    int number;
    GreyKey key;
};
constexpr TildeKey tildeKeys[] = {
    {1, home}, {2, insert}, {3, del},  {4, end},   {5, pageUp}, {6, pageDown}, {7, home},
    {8, end},  {11, f1},    {12, f2},  {13, f3},   {14, f4},    {15, f5},      {17, f6},
    {18, f7},  {19, f8},    {20, f9},  {21, f10},  {23, f11},   {24, f12},
};

// The Linux console's ESC [ [ A to ESC [ [ E.
constexpr GreyKey linuxConsoleKeys[] = {f1, f2, f3, f4, f5};

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4.
struct Modifiers {
    bool shift, alt, ctrl;
};

Modifiers modifiersOf(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return Modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

uint8_t flagsOf(Modifiers m) {
    return static_cast<uint8_t>((m.shift ? shiftFlagLeftShift : 0) | (m.ctrl ? shiftFlagCtrl : 0) |
                                (m.alt ? shiftFlagAlt : 0));
}

DecodedKey greyKey(const GreyKey& key, Modifiers m, std::string bytes) {
    const uint8_t scan = m.alt ? key.alt : m.ctrl ? key.ctrl : m.shift ? key.shift : key.plain;
    return DecodedKey{KeyKind::key, static_cast<uint16_t>(scan << 8), flagsOf(m), std::move(bytes)};
}

DecodedKey unknownKey(std::string bytes) { return DecodedKey{KeyKind::unknown, 0, 0, std::move(bytes)}; }
DecodedKey reportOf(std::string bytes) { return DecodedKey{KeyKind::report, 0, 0, std::move(bytes)}; }

bool isShifted(char c) {
    static constexpr std::string_view shiftedSymbols = "~!@#$%^&*()_+{}|:\"<>?";
    return (c >= 'A' && c <= 'Z') || shiftedSymbols.find(c) != std::string_view::npos;
}

DecodedKey characterKey(char c) {
    const auto byte = static_cast<uint8_t>(c);
    // Terminals send DEL for the Backspace key, and LF for Ctrl-Enter.
    if (byte == 0x7F) return DecodedKey{KeyKind::key, vpc::keys::backspace, 0, std::string(1, c)};
    if (byte == 0x0A) return DecodedKey{KeyKind::key, 0x1C0A, shiftFlagCtrl, std::string(1, c)};
    if (byte == 0x00) return DecodedKey{KeyKind::key, 0x0300, shiftFlagCtrl, std::string(1, c)};
    const bool control = byte < 0x20 && byte != 0x0D && byte != 0x09 && byte != 0x08 && byte != 0x1B;
    const uint8_t flags = control ? shiftFlagCtrl : isShifted(c) ? shiftFlagLeftShift : 0;
    return DecodedKey{KeyKind::key, vpc::keyWordOfCharacter(byte), flags, std::string(1, c)};
}

bool isAltKeyCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Alt with the other keys a 101-key BIOS reports (ESC and the key's character).
struct AltKey {
    char character;
    uint8_t scan;
};
constexpr AltKey otherAltKeys[] = {
    {'-', 0x82}, {'=', 0x83}, {'\r', 0x1C}, {0x7F, 0x0E}, {';', 0x27}, {'\'', 0x28},
    {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
};

DecodedKey altKey(char c, std::string bytes) {
    const uint8_t flags = static_cast<uint8_t>(shiftFlagAlt | (isShifted(c) ? shiftFlagLeftShift : 0));
    return DecodedKey{KeyKind::key, vpc::keys::alt(c), flags, std::move(bytes)};
}

// A control sequence taken apart: ESC [ (or ESC O), private marker, numbers, final byte.
struct Sequence {
    char introducer;   // '[' or 'O'
    char marker = 0;   // '?', '>', '<', '=' before the numbers, or 0
    std::vector<int> numbers;
    char final = 0;
    std::size_t length = 0;  // bytes, ESC included
};

enum class Scan { complete, incomplete, broken };

// ESC [ or ESC O at the start of `bytes`.
Scan scanSequence(std::string_view bytes, Sequence& sequence) {
    sequence.introducer = bytes[1];
    std::size_t at = 2;
    if (at < bytes.size() && std::string_view("?><=").find(bytes[at]) != std::string_view::npos)
        sequence.marker = bytes[at++];
    int number = -1;
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c >= '0' && c <= '9') {
            number = (number < 0 ? 0 : number * 10) + (c - '0');
            if (number > 100000) return Scan::broken;
        } else if (c == ';' || c == ':') {
            sequence.numbers.push_back(number < 0 ? 1 : number);
            number = -1;
        } else if (c >= 0x20 && c <= 0x2F) {
            continue;  // intermediate bytes: none of our keys has them
        } else if (c >= 0x40 && c <= 0x7E) {
            if (number >= 0) sequence.numbers.push_back(number);
            sequence.final = c;
            sequence.length = at + 1;
            return Scan::complete;
        } else {
            return Scan::broken;
        }
    }
    return Scan::incomplete;
}

// What the terminal sends back for one of the child's queries.
bool isTerminalReport(const Sequence& s) {
    if (s.introducer != '[') return false;
    if (s.final == 'c' && (s.marker == '?' || s.marker == '>')) return true;  // device attributes
    if (s.final == 'n') return true;                                          // status report
    if (s.final == 'y') return true;                                          // mode report
    if (s.final == 'u' && s.marker == '?') return true;  // the keyboard enhancement in force
    // A cursor position report; xterm's F3 with modifiers is ESC [ 1 ; m R, which a
    // report from row 1 also is: row 1 reads as the key.
    if (s.final == 'R' && s.marker == 0 && s.numbers.size() == 2 && s.numbers[0] != 1) return true;
    return false;
}

// A sequence's parameters as the keyboard enhancement writes them: fields split by ";",
// each of parts split by ":" (-1 for a part left out).
using Fields = std::vector<std::vector<long>>;

Fields fieldsOf(std::string_view parameters) {
    Fields fields(1);
    long part = -1;
    for (const char c : parameters) {
        if (c >= '0' && c <= '9') {
            part = std::min((part < 0 ? 0 : part) * 10 + (c - '0'), 0x10FFFFL + 1);
            continue;
        }
        fields.back().push_back(part);
        part = -1;
        if (c == ';') fields.emplace_back();
    }
    fields.back().push_back(part);
    return fields;
}

long partAt(const Fields& fields, std::size_t field, std::size_t part, long otherwise) {
    if (field >= fields.size() || part >= fields[field].size() || fields[field][part] < 0) return otherwise;
    return fields[field][part];
}

constexpr long eventRelease = 3;  // 1 press, 2 repeat

// The modifier keys as the enhancement reports them on their own, with the BIOS flag each
// holds (none for Super, Hyper, Meta, the level shifts and the lock keys).
struct ModifierKey {
    long code;
    uint8_t flag;
};
constexpr ModifierKey modifierKeys[] = {
    {57441, shiftFlagLeftShift}, {57447, shiftFlagRightShift}, {57442, shiftFlagCtrl}, {57448, shiftFlagCtrl},
    {57443, shiftFlagAlt},       {57449, shiftFlagAlt},        {57444, 0}, {57445, 0}, {57446, 0},
    {57450, 0}, {57451, 0}, {57452, 0}, {57453, 0}, {57454, 0}, {57358, 0}, {57359, 0}, {57360, 0},
};

// The keypad's keys that type a character, by their code in the enhancement's private area.
constexpr long keypadFirst = 57399;
constexpr std::string_view keypadCharacters = "0123456789./*-+\r=";

// A key as the progressive keyboard enhancement sends it (CSI code:shifted ; modifiers:event
// ; text u, code a Unicode code point, modifiers 1 + Shift 1, Alt 2, Ctrl 4): in the form a
// terminal sends without it, for the tables above and for the child, should the key reach
// it. Empty for a key that has no such form.
std::string legacyBytesOf(const Fields& fields) {
    const Modifiers m = modifiersOf(static_cast<int>(partAt(fields, 1, 0, 1)));
    // The text the key typed, where the terminal tells it (the layout's, Caps Lock's).
    if (fields.size() > 2 && !m.ctrl && !m.alt) {
        std::string text;
        for (const long point : fields[2])
            if (point >= 0x20 && point != 0x7F && point <= 0x10FFFF) text += utf8Of(static_cast<char32_t>(point));
        if (!text.empty()) return text;
    }
    long code = partAt(fields, 0, 0, 0);
    if (m.shift && partAt(fields, 0, 1, -1) > 0) code = partAt(fields, 0, 1, 0);  // the shifted key
    if (code >= keypadFirst && code < keypadFirst + static_cast<long>(keypadCharacters.size()))
        code = static_cast<unsigned char>(keypadCharacters[static_cast<std::size_t>(code - keypadFirst)]);
    std::string bytes;
    if (code == 27 || code == 13 || code == 127) {
        if (code == 13 && m.ctrl) bytes = "\n";
        else if (code == 127 && m.ctrl) bytes = "\b";
        else bytes = std::string(1, static_cast<char>(code));
    } else if (code == 9) {
        bytes = m.shift ? "\x1b[Z" : "\t";
    } else if (code >= 0x20 && code < 0x7F) {
        char c = static_cast<char>(code);
        if (m.shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (m.ctrl && ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z') || c == ' ')) c = static_cast<char>(c & 0x1F);
        bytes = std::string(1, c);
    } else if (code >= 0xA0 && code < 0xE000) {  // characters; the private area holds keys with no text
        bytes = utf8Of(static_cast<char32_t>(code));
    } else {
        return "";
    }
    if (m.alt && code != 27) bytes.insert(0, 1, escape);
    return bytes;
}

DecodedKey unambiguousKey(const Fields& fields, std::string bytes) {
    const long code = partAt(fields, 0, 0, 0);
    const bool released = partAt(fields, 1, 1, 1) == eventRelease;
    for (const ModifierKey& modifier : modifierKeys)
        if (modifier.code == code) {
            DecodedKey key{KeyKind::modifier, 0, modifier.flag, std::move(bytes)};
            key.released = released;
            return key;
        }
    if (released) return DecodedKey{KeyKind::release, 0, 0, std::move(bytes)};
    const std::string legacy = legacyBytesOf(fields);
    if (legacy.empty()) return unknownKey(std::move(bytes));
    KeyDecoder decoder;
    decoder.feed(legacy);
    std::optional<DecodedKey> key = decoder.next(true);
    if (!key || key->kind != KeyKind::key) return unknownKey(std::move(bytes));
    key->bytes = std::move(bytes);
    key->legacyBytes = legacy;
    return *key;
}

// A grey key's sequence with the event type in it (CSI 1 ; 5:2 A): what it is without it.
std::string withoutEventType(const Fields& fields, char final) {
    const long modifiers = partAt(fields, 1, 0, 1);
    const std::string number = final == '~' ? std::to_string(partAt(fields, 0, 0, 1)) : "1";
    if (modifiers <= 1) return std::string("\x1b[") + (final == '~' ? number : "") + final;
    return "\x1b[" + number + ";" + std::to_string(modifiers) + final;
}

DecodedKey sequenceKey(const Sequence& s, std::string bytes) {
    if (isTerminalReport(s)) return reportOf(std::move(bytes));
    const Fields fields = s.marker == 0 ? fieldsOf(std::string_view(bytes).substr(2, bytes.size() - 3)) : Fields{};
    if (s.final == 'u' && s.marker == 0 && s.introducer == '[') return unambiguousKey(fields, std::move(bytes));
    if (s.marker != 0) return unknownKey(std::move(bytes));
    const bool eventTyped = fields.size() > 1 && fields[1].size() > 1;
    if (eventTyped && partAt(fields, 1, 1, 1) == eventRelease) return DecodedKey{KeyKind::release, 0, 0, std::move(bytes)};
    const auto typed = [&](DecodedKey key) {
        if (eventTyped) key.legacyBytes = withoutEventType(fields, s.final);
        return key;
    };
    if (s.final == '~') {
        const long number = partAt(fields, 0, 0, 0);
        const Modifiers modifiers = modifiersOf(static_cast<int>(partAt(fields, 1, 0, 1)));
        for (const TildeKey& key : tildeKeys)
            if (key.number == number) {
                DecodedKey decoded = typed(greyKey(key.key, modifiers, std::move(bytes)));
                if (number == 13 && !modifiers.shift && !modifiers.alt && !modifiers.ctrl)
                    decoded.legacyBytes = "\x1bOR";  // F3, which the enhancement sends so
                return decoded;
            }
        return unknownKey(std::move(bytes));
    }
    if (s.final == 'Z') return DecodedKey{KeyKind::key, 0x0F00, shiftFlagLeftShift, std::move(bytes)};  // Shift-Tab
    for (const LetterKey& key : letterKeys)
        if (key.final == s.final) {
            // ESC [ 1 ; m X and ESC O m X carry the modifiers in their last number.
            const int modifier = eventTyped ? static_cast<int>(partAt(fields, 1, 0, 1))
                                 : s.numbers.empty() ? 1 : s.numbers.back();
            DecodedKey decoded = typed(greyKey(key.key, modifiersOf(modifier), std::move(bytes)));
            // F1, F2 and F4 as the enhancement sends them: a terminal without it sends SS3.
            if (s.introducer == '[' && modifier <= 1 && std::string_view("PQS").find(s.final) != std::string_view::npos)
                decoded.legacyBytes = std::string("\x1bO") + s.final;
            return decoded;
        }
    return unknownKey(std::move(bytes));
}

// String sequences the terminal sends as answers: DCS, OSC, APC ... up to ST or BEL.
Scan scanStringSequence(std::string_view bytes, std::size_t& length) {
    for (std::size_t at = 2; at < bytes.size(); ++at) {
        if (bytes[at] == 0x07) {
            length = at + 1;
            return Scan::complete;
        }
        if (bytes[at] == escape && at + 1 < bytes.size() && bytes[at + 1] == '\\') {
            length = at + 2;
            return Scan::complete;
        }
    }
    return Scan::incomplete;
}

}  // namespace

// How many bytes at the end of `bytes` may begin the closing mark.
std::size_t closingBegun(std::string_view bytes) {
    for (std::size_t length = std::min(bytes.size(), pasteClosing.size() - 1); length > 0; --length)
        if (pasteClosing.substr(0, length) == bytes.substr(bytes.size() - length)) return length;
    return 0;
}

std::optional<DecodedKey> KeyDecoder::pastePiece() {
    const std::size_t closing = pending_.find(pasteClosing);
    const std::size_t length =
        closing != std::string::npos ? closing + pasteClosing.size() : pending_.size() - closingBegun(pending_);
    if (length == 0 && !pasteOpened_) return std::nullopt;
    DecodedKey piece{KeyKind::paste, 0, 0, std::string(pasteOpened_ ? pasteOpening : "") + pending_.substr(0, length)};
    pending_.erase(0, length);
    piece.pasteOpens = std::exchange(pasteOpened_, false);
    piece.pasteCloses = closing != std::string::npos;
    inPaste_ = !piece.pasteCloses;
    return piece;
}

std::optional<DecodedKey> KeyDecoder::next(bool quiet) {
    if (inPaste_) return pastePiece();
    if (pending_.empty()) return std::nullopt;
    if (pending_.starts_with(pasteOpening)) {
        pending_.erase(0, pasteOpening.size());
        inPaste_ = pasteOpened_ = true;
        return pastePiece();
    }
    const std::string_view bytes{pending_};
    const auto take = [this](std::size_t length) {
        std::string taken = pending_.substr(0, length);
        pending_.erase(0, length);
        return taken;
    };

    if (bytes[0] != escape) {
        const auto byte = static_cast<uint8_t>(bytes[0]);
        if (byte < 0x80) return characterKey(take(1)[0]);
        if (const auto utf8 = firstUtf8Character(bytes)) {
            const std::string typed = take(utf8->length);
            const auto cp437 = cp437OfUnicode(utf8->character);
            // Typed with Alt on the numeric keypad, on a PC.
            if (cp437) return DecodedKey{KeyKind::key, *cp437, 0, typed};
            return unknownKey(typed);
        }
        if (isUtf8Prefix(bytes) && !quiet) return std::nullopt;
        return unknownKey(take(1));
    }

    if (bytes.size() == 1) {
        if (!quiet) return std::nullopt;
        return DecodedKey{KeyKind::key, vpc::keys::esc, 0, take(1)};
    }
    const char second = bytes[1];
    if (second == '[' || second == 'O') {
        if (second == '[' && bytes.size() >= 3 && bytes[2] == '[') {  // the Linux console's F1-F5
            if (bytes.size() < 4) {
                if (!quiet) return std::nullopt;
            } else if (bytes[3] >= 'A' && bytes[3] <= 'E') {
                return greyKey(linuxConsoleKeys[bytes[3] - 'A'], Modifiers{}, take(4));
            }
        }
        Sequence sequence;
        switch (scanSequence(bytes, sequence)) {
            case Scan::complete: {
                std::string typed = take(sequence.length);
                return sequenceKey(sequence, std::move(typed));
            }
            case Scan::incomplete:
                if (!quiet) return std::nullopt;
                break;
            case Scan::broken:
                break;
        }
        // Cut short or broken: ESC [ typed by hand is Alt-[ on a PC, which the BIOS
        // does not report; the bytes still go to the child.
        return unknownKey(take(bytes.size() >= 2 && quiet ? bytes.size() : 2));
    }
    if (second == 'P' || second == ']' || second == '_' || second == '^' || second == 'X') {
        std::size_t length = 0;
        if (scanStringSequence(bytes, length) == Scan::complete) {
            return reportOf(take(length));  // no key is typed as a string
        }
        if (!quiet) return std::nullopt;
    }
    if (isAltKeyCharacter(second)) return altKey(second, take(2));
    for (const AltKey& key : otherAltKeys)
        if (key.character == second)
            return DecodedKey{KeyKind::key, static_cast<uint16_t>(key.scan << 8), shiftFlagAlt, take(2)};
    // ESC and anything else: the Esc key, then the rest on its own.
    return DecodedKey{KeyKind::key, vpc::keys::esc, 0, take(1)};
}

std::string_view pastedBytes(const DecodedKey& piece) {
    std::string_view bytes = piece.bytes;
    if (piece.pasteOpens) bytes.remove_prefix(pasteOpening.size());
    if (piece.pasteCloses) bytes.remove_suffix(pasteClosing.size());
    return bytes;
}

std::vector<DecodedKey> pastedKeys(std::string_view pasted, bool& leftOut) {
    std::vector<DecodedKey> keys;
    leftOut = false;
    while (!pasted.empty()) {
        const auto byte = static_cast<uint8_t>(pasted[0]);
        const auto utf8 = byte >= 0x80 ? firstUtf8Character(pasted) : std::nullopt;
        const std::size_t length = utf8 ? utf8->length : 1;
        const auto key = byte >= 0x20 && byte != 0x7F ? decodeOne(pasted.substr(0, length)) : std::nullopt;
        if (key && key->kind == KeyKind::key) keys.push_back(*key);
        else leftOut = true;
        pasted.remove_prefix(length);
    }
    return keys;
}

std::optional<DecodedKey> decodeOne(std::string_view bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes);
    return decoder.next(true);
}

}  // namespace host
