// The settings of a user who listens to the child rather than looks at it:
//
//   PARLOTEX_READ_NEW      on: what the child adds to its screen is spoken once it pauses
//   PARLOTEX_TRACK         on: a key that moves the child's cursor speaks what it reaches
//                          (default: as PARLOTEX_READ_NEW)
//   PARLOTEX_ECHO          off (default), characters or words: what is typed is spoken
//   PARLOTEX_REVIEW_KEYS   the review cursor's keys in TALK mode, "action=key ..." for the
//                          ones that differ from the keypad layout below, or off
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class TypedEcho { off, characters, words };

// What a review key does, in the order of the keypad it sits on by default (Alt and the
// keypad with NumLock off, as the screen readers of a text console lay it out):
// 7 8 9 rows, 4 5 6 words, 1 2 3 characters, 0 to the cursor, the decimal point spells.
enum class ReviewAction : uint8_t {
    previousRow, row, nextRow,
    previousWord, word, nextWord,
    previousCharacter, character, nextCharacter,
    toCursor, spell,
};
constexpr std::size_t reviewActionCount = 11;

struct ReviewKeyName {
    ReviewAction action;
    const char* name;         // in PARLOTEX_REVIEW_KEYS
    const char* defaultKey;   // a key name as keyWordNamed takes it
};
extern const std::array<ReviewKeyName, reviewActionCount> reviewKeyNames;

struct ListeningSettings {
    bool readNew = false;
    bool trackCursor = false;
    TypedEcho echo = TypedEcho::off;
    std::array<uint16_t, reviewActionCount> reviewKeys{};  // BIOS key words; 0: none
    bool listens() const { return readNew || trackCursor || echo != TypedEcho::off; }
};

// From the settings that `setting` looks up by name (nullopt: not set); what cannot be
// taken is said in `problems` and left at its default.
using SettingLookup = std::function<std::optional<std::string>(const std::string& name)>;
ListeningSettings readListeningSettings(const SettingLookup& setting, std::vector<std::string>& problems);

// A key's BIOS word by name: "Alt-Home", "Alt-Up", "Alt-PgUp", "Alt-Left", "Alt-KP5",
// "Alt-Right", "Alt-End", "Alt-Down", "Alt-PgDn", "Alt-Ins", "Alt-Del", "Alt-F1" to
// "Alt-F12", the names of keys of the virtual PC ("F5", "Alt-J"). Case does not count.
std::optional<uint16_t> keyWordNamed(std::string_view name);

}  // namespace host
