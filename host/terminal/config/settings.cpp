#include "host/terminal/config/settings.h"

#include <unistd.h>

#include <sstream>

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

    const std::string speech = settingOf(environment, std::string(settingPrefix) + "SPEECH").value_or("espeak-ng");
    if (speech == "espeak-ng" || speech == "espeak") {
        settings.speech.kind = Destination::Kind::espeak;
    } else if (speech == "speech-dispatcher") {
        settings.speech.kind = Destination::Kind::speechDispatcher;
    } else {
        settings.speech = destinationOf(speech);
    }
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
