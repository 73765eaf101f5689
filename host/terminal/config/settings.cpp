#include "host/terminal/config/settings.h"

#include <unistd.h>

#include <cctype>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace host {

namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

Destination destinationOf(const std::string& value) {
    Destination destination;
    const std::vector<std::string> parts = words(value);
    if (parts.empty()) return destination;
    if (parts[0].find('/') != std::string::npos) {
        destination.kind = Destination::Kind::path;
        destination.path = value;
    } else {
        destination.kind = Destination::Kind::command;
        destination.command = parts;
    }
    return destination;
}

std::string inQuotes(const std::string& value) { return "\"" + value + "\""; }

// The speech device's engine: a word we know, or a file path.
void readSpeech(const std::vector<std::string>& environment, Settings& settings) {
    const std::string speech = settingOf(environment, std::string(settingPrefix) + "SPEECH").value_or("espeak-ng");
    if (speech == "espeak-ng" || speech == "espeak") {
        settings.speech.kind = Destination::Kind::espeak;
        return;
    }
    if (speech == "speech-dispatcher") {
        settings.speech.kind = Destination::Kind::speechDispatcher;
        return;
    }
    settings.speech = destinationOf(speech);
    if (settings.speech.kind == Destination::Kind::path) return;
    settings.speech = Destination{};
    std::string problem = "PARLOTEX_SPEECH: " + inQuotes(speech) +
                          " is none of espeak-ng, speech-dispatcher or a file (a path with a \"/\"); there is no speech";
    if (words(speech).size() > 1) problem += " (PARLOTEX_VOICE and PARLOTEX_LANGUAGE choose the voice)";
    settings.problems.push_back(problem);
}

// A whole number from -voiceScale to voiceScale, or nothing (said) for anything else.
std::optional<int> scaleSetting(const std::vector<std::string>& environment, const std::string& name,
                                Settings& settings) {
    const auto value = settingOf(environment, name);
    if (!value || value->empty()) return std::nullopt;
    std::size_t used = 0;
    int number = 0;
    try {
        number = std::stoi(*value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == value->size() && number >= -voiceScale && number <= voiceScale) return number;
    settings.problems.push_back(name + ": " + inQuotes(*value) +
                                " is no whole number from -100 to 100; the engine's own is used");
    return std::nullopt;
}

// A language tag: letters, then parts after "-" or "_" ("de", "en-gb", "pt_BR").
bool isLanguageTag(const std::string& tag) {
    if (tag.size() < 2 || !std::isalpha(static_cast<unsigned char>(tag[0]))) return false;
    for (const char c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

bool holdsControlCharacter(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

constexpr struct {
    const char* word;
    Voice::Punctuation level;
} punctuationLevels[] = {{"none", Voice::Punctuation::none},
                         {"some", Voice::Punctuation::some},
                         {"most", Voice::Punctuation::most},
                         {"all", Voice::Punctuation::all}};

void readVoice(const std::vector<std::string>& environment, Settings& settings) {
    Voice& voice = settings.voice;
    voice.name = settingOf(environment, std::string(settingPrefix) + "VOICE").value_or("");
    if (holdsControlCharacter(voice.name)) {
        settings.problems.push_back("PARLOTEX_VOICE: a voice's name holds no control characters; the engine's own voice is used");
        voice.name.clear();
    }
    voice.language = settingOf(environment, std::string(settingPrefix) + "LANGUAGE").value_or("");
    if (!voice.language.empty() && !isLanguageTag(voice.language)) {
        settings.problems.push_back("PARLOTEX_LANGUAGE: " + inQuotes(voice.language) +
                                    " is no language (such as de or en-gb); the engine's own is used");
        voice.language.clear();
    }
    voice.rate = scaleSetting(environment, std::string(settingPrefix) + "RATE", settings);
    voice.pitch = scaleSetting(environment, std::string(settingPrefix) + "PITCH", settings);
    const std::string punctuation = settingOf(environment, std::string(settingPrefix) + "PUNCTUATION").value_or("");
    if (punctuation.empty()) return;
    for (const auto& known : punctuationLevels)
        if (punctuation == known.word) voice.punctuation = known.level;
    if (!voice.punctuation)
        settings.problems.push_back("PARLOTEX_PUNCTUATION: " + inQuotes(punctuation) +
                                    " is none of none, some, most or all; the engine's own is used");
}

}  // namespace

std::optional<std::string> settingOf(const std::vector<std::string>& environment,
                                     const std::string& name) {
    const std::string prefix = name + "=";
    for (const std::string& entry : environment)
        if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    return std::nullopt;
}

Settings readSettings(const std::vector<std::string>& environment,
                      bool (*findProgram)(const std::string& name)) {
    Settings settings;
    settings.drives['C'] = "/";
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (const auto folder = settingOf(environment, std::string(settingPrefix) + "DRIVE_" + letter))
            if (!folder->empty()) settings.drives[letter] = *folder;

    for (int i = 0; i < 2; ++i) {
        const std::string number = std::to_string(i + 1);
        if (const auto value = settingOf(environment, std::string(settingPrefix) + "P" + number)) {
            settings.printers[i] = destinationOf(*value);
        } else if (findProgram("lp")) {
            settings.printers[i].kind = Destination::Kind::command;
            settings.printers[i].command = {"lp"};
        }
        const auto serial = settingOf(environment, std::string(settingPrefix) + "S" + number);
        settings.serialPorts[i] = destinationOf(serial.value_or("/dev/ttyS" + std::to_string(i)));
    }

    const std::string text = settingOf(environment, std::string(settingPrefix) + "TEXT").value_or("utf-8");
    if (text == "dos" || text == "DOS") {
        settings.dosText = true;
    } else if (text != "utf-8" && text != "UTF-8" && text != "utf8" && !text.empty()) {
        settings.problems.push_back("PARLOTEX_TEXT: \"" + text + "\" is neither utf-8 nor dos; files are UTF-8");
    }

    readSpeech(environment, settings);
    readVoice(environment, settings);
    const std::string menuSpeech = settingOf(environment, std::string(settingPrefix) + "MENU_SPEECH").value_or("off");
    settings.menuSpeech = menuSpeech == "on" || menuSpeech == "yes" || menuSpeech == "1";
    if (!settings.menuSpeech && menuSpeech != "off" && menuSpeech != "no" && menuSpeech != "0" && !menuSpeech.empty())
        settings.problems.push_back("PARLOTEX_MENU_SPEECH: \"" + menuSpeech + "\" is neither on nor off; the menu is silent");
    settings.listening = readListeningSettings(
        [&environment](const std::string& name) { return settingOf(environment, name); }, settings.problems);
    return settings;
}

std::vector<std::string> environmentStrings() {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) strings.emplace_back(*entry);
    return strings;
}

bool programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace host
