/*
 * Translates between code page 437 bytes, Unicode characters and UTF-8. Both directions rest on
 * one table of 256 characters, read from the virtual PC's glyphs by the UTF-8 decoder further
 * down; the reverse map is built from that table. Each is built at its first use and only read
 * afterwards. firstUtf8Character refuses malformed and unfinished sequences alike, and
 * isUtf8Prefix tells whether more bytes could help.
 */
#include "host/terminal/text/codepage.h"

#include <array>
#include <map>

#include "platform/virtualpc/video.h"

namespace host {

namespace {

// Code page 437 glyphs as the virtual PC's screen dumps show them; byte 0 shows as a
// blank there, but is the NUL character here.
std::array<char32_t, 256> buildUnicodeTable() {
    std::array<char32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string glyph = vpc::cp437ToUtf8(static_cast<uint8_t>(byte));
        const auto decoded = firstUtf8Character(glyph);
        table[byte] = decoded ? decoded->character : U' ';
    }
    return table;
}

const std::array<char32_t, 256>& unicodeTable() {
    static const std::array<char32_t, 256> table = buildUnicodeTable();
    return table;
}

const std::map<char32_t, uint8_t>& byteTable() {
    static const std::map<char32_t, uint8_t> table = [] {
        std::map<char32_t, uint8_t> bytes;
        // Counting down lets the lowest byte win where several show the same character, since a
        // later assignment replaces an earlier one. Stopping at 1 keeps byte 0 out of the map and
        // the unsigned counter from wrapping.
        for (unsigned byte = 255; byte >= 1; --byte)
            bytes[unicodeTable()[byte]] = static_cast<uint8_t>(byte);
        bytes[U' '] = ' ';
        return bytes;
    }();
    return table;
}

}  // namespace

char32_t unicodeOfCp437(uint8_t byte) { return unicodeTable()[byte]; }

std::optional<uint8_t> cp437OfUnicode(char32_t character) {
    // ASCII, control characters included, keeps its value without a lookup: a CR is 0Dh.
    if (character < 0x80) return static_cast<uint8_t>(character);
    const auto found = byteTable().find(character);
    if (found == byteTable().end()) return std::nullopt;
    return found->second;
}

// U+2500, for example, takes three bytes: its top bits 2 give E2h, the middle six 14h give 94h,
// the low six 0 give 80h.
std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string utf8OfCp437(std::string_view bytes) {
    std::string out;
    for (const char byte : bytes) {
        const auto b = static_cast<uint8_t>(byte);
        // Control bytes stay controls in text printed on a terminal.
        out += b < 0x20 ? std::string(1, byte) : utf8Of(unicodeOfCp437(b));
    }
    return out;
}

namespace {

// Returns 0 for a byte that cannot start a sequence: a continuation byte (80h-BFh), or F8h and up.
std::size_t utf8Length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

std::optional<Utf8Character> firstUtf8Character(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto lead = static_cast<uint8_t>(bytes[0]);
    const std::size_t length = utf8Length(lead);
    if (length == 0 || bytes.size() < length) return std::nullopt;
    // Indexed by length, to leave the lead byte's payload bits: C3h A9h gives 3, then 3 << 6 | 29h
    // = E9h.
    static constexpr uint8_t leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = lead & leadMask[length];
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    return Utf8Character{c, length};
}

// E2h 94h is such a prefix; E2h 94h 80h is complete and is not, nor is a single ASCII byte.
bool isUtf8Prefix(std::string_view bytes) {
    if (bytes.empty()) return false;
    const std::size_t length = utf8Length(static_cast<uint8_t>(bytes[0]));
    if (length < 2 || bytes.size() >= length) return false;
    for (std::size_t i = 1; i < bytes.size(); ++i)
        if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) return false;
    return true;
}

}  // namespace host
