// Code page 437, the PC's character set, and Unicode: the frame characters and typed
// text of the menu go out as UTF-8; a child's character reads as its code page 437 byte,
// or as a stand-in when the code page has no such character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

constexpr uint8_t cp437StandIn = '?';

char32_t unicodeOfCp437(uint8_t byte);
std::optional<uint8_t> cp437OfUnicode(char32_t character);

std::string utf8Of(char32_t character);
std::string utf8OfCp437(std::string_view bytes);

// The first character of UTF-8 `bytes` and its length in bytes; nullopt when the bytes
// are no (complete) UTF-8 sequence.
struct Utf8Character {
    char32_t character;
    std::size_t length;
};
std::optional<Utf8Character> firstUtf8Character(std::string_view bytes);
bool isUtf8Prefix(std::string_view bytes);  // a sequence that more bytes may complete

}  // namespace host
