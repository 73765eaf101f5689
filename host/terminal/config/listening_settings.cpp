#include "host/terminal/config/listening_settings.h"

#include <sstream>

#include "platform/virtualpc/keyboard.h"

namespace host {

const std::array<ReviewKeyName, reviewActionCount> reviewKeyNames = {{
    {ReviewAction::previousRow, "previous-row", "Alt-Home"},
    {ReviewAction::row, "row", "Alt-Up"},
    {ReviewAction::nextRow, "next-row", "Alt-PgUp"},
    {ReviewAction::previousWord, "previous-word", "Alt-Left"},
    {ReviewAction::word, "word", "Alt-KP5"},
    {ReviewAction::nextWord, "next-word", "Alt-Right"},
    {ReviewAction::previousCharacter, "previous-character", "Alt-End"},
    {ReviewAction::character, "character", "Alt-Down"},
    {ReviewAction::nextCharacter, "next-character", "Alt-PgDn"},
    {ReviewAction::toCursor, "to-cursor", "Alt-Ins"},
    {ReviewAction::spell, "spell", "Alt-Del"},
}};

namespace {

std::string lowered(std::string_view text) {
    std::string out;
    for (const char c : text) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    return out;
}

// Alt and the grey keys (the keypad's with NumLock off), as a 101-key BIOS reports them;
// the keypad's 5 has no Alt word on a PC, so it gets the free scan code between its
// neighbours'.
struct NamedKey {
    const char* name;
    uint16_t word;
};
constexpr NamedKey altGreyKeys[] = {
    {"alt-home", 0x9700}, {"alt-up", 0x9800},   {"alt-pgup", 0x9900}, {"alt-left", 0x9B00},
    {"alt-kp5", 0x9C00},  {"alt-right", 0x9D00}, {"alt-end", 0x9F00}, {"alt-down", 0xA000},
    {"alt-pgdn", 0xA100}, {"alt-ins", 0xA200},   {"alt-del", 0xA300},
};
constexpr uint8_t altFunctionScans[] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

bool isOn(const std::string& value) { return value == "on" || value == "yes" || value == "1"; }
bool isOff(const std::string& value) { return value == "off" || value == "no" || value == "0" || value.empty(); }

// An on or off setting; nullopt when it is not set.
std::optional<bool> switchOf(const SettingLookup& setting, const std::string& name,
                             std::vector<std::string>& problems) {
    const auto value = setting(name);
    if (!value) return std::nullopt;
    if (isOn(*value)) return true;
    if (!isOff(*value)) problems.push_back(name + ": \"" + *value + "\" is neither on nor off; it is off");
    return false;
}

void readReviewKeys(const std::string& value, ListeningSettings& settings, std::vector<std::string>& problems) {
    const std::string setting = "PARLOTEX_REVIEW_KEYS";
    if (value == "off") {
        settings.reviewKeys.fill(0);
        return;
    }
    // Checked whole before anything is taken: a mistake leaves every key as it was.
    auto keys = settings.reviewKeys;
    std::istringstream in(value);
    for (std::string pair; in >> pair;) {
        const std::size_t equals = pair.find('=');
        const std::string action = lowered(pair.substr(0, equals));
        const ReviewKeyName* named = nullptr;
        for (const ReviewKeyName& entry : reviewKeyNames)
            if (action == entry.name) named = &entry;
        if (equals == std::string::npos || named == nullptr) {
            problems.push_back(setting + ": \"" + pair + "\" is not action=key; the review keys are as before");
            return;
        }
        const std::string key = pair.substr(equals + 1);
        const auto word = key == "none" ? std::optional<uint16_t>(0) : keyWordNamed(key);
        if (!word) {
            problems.push_back(setting + ": \"" + key + "\" is no key's name; the review keys are as before");
            return;
        }
        keys[static_cast<std::size_t>(named->action)] = *word;
    }
    settings.reviewKeys = keys;
}

}  // namespace

std::optional<uint16_t> keyWordNamed(std::string_view name) {
    const std::string plain = lowered(name);
    for (const NamedKey& key : altGreyKeys)
        if (plain == key.name) return key.word;
    if (plain.rfind("alt-f", 0) == 0 && plain.size() >= 6 && plain.size() <= 7) {
        const std::string digits = plain.substr(5);
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
            const int number = std::stoi(digits);
            if (number >= 1 && number <= 12) return static_cast<uint16_t>(altFunctionScans[number - 1] << 8);
        }
        return std::nullopt;
    }
    const auto word = vpc::keyNamed(name);
    // Only keys with no character of their own: a typed character stays the child's.
    if (word && (*word & 0xFF) == 0) return word;
    return std::nullopt;
}

ListeningSettings readListeningSettings(const SettingLookup& setting, std::vector<std::string>& problems) {
    ListeningSettings settings;
    settings.readNew = switchOf(setting, "PARLOTEX_READ_NEW", problems).value_or(false);
    settings.trackCursor = switchOf(setting, "PARLOTEX_TRACK", problems).value_or(settings.readNew);

    const std::string echo = setting("PARLOTEX_ECHO").value_or("off");
    if (echo == "characters") settings.echo = TypedEcho::characters;
    else if (echo == "words") settings.echo = TypedEcho::words;
    else if (!isOff(echo))
        problems.push_back("PARLOTEX_ECHO: \"" + echo + "\" is neither off, characters nor words; typing is not spoken");

    for (const ReviewKeyName& entry : reviewKeyNames)
        settings.reviewKeys[static_cast<std::size_t>(entry.action)] = *keyWordNamed(entry.defaultKey);
    if (const auto keys = setting("PARLOTEX_REVIEW_KEYS")) readReviewKeys(*keys, settings, problems);
    return settings;
}

}  // namespace host
