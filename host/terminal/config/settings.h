// The host's settings: environment variables that all begin with PARLOTEX_.
//
//   PARLOTEX_DRIVE_A ... PARLOTEX_DRIVE_Z   the host folder of a DOS drive (C: is /)
//   PARLOTEX_P1, PARLOTEX_P2   a printer: a path (a device file, or a file appended to)
//                              or a command given its lines as one job on standard
//                              input, run without a shell (default: lp, when it exists)
//   PARLOTEX_S1, PARLOTEX_S2   a serial port's device (/dev/ttyS0 and /dev/ttyS1), or a
//                              file appended to
//   PARLOTEX_SPEECH            espeak-ng (default), speech-dispatcher, or a path: the
//                              speech device's lines are appended to that file
//   PARLOTEX_MENU_SPEECH       on: the menu speaks itself through the speech device's
//                              engine (default off)
//   PARLOTEX_VOICE             the engine's voice by name (espeak-ng: en-us, de, en+f3;
//                              speech-dispatcher: a name spd-say -L lists)
//   PARLOTEX_LANGUAGE          the language to speak (de, en-gb): the engine's voice for it
//   PARLOTEX_RATE, PARLOTEX_PITCH   -100 to 100, 0 the engine's usual; unset, the engine's
//                              own setting stands
//   PARLOTEX_PUNCTUATION       none, some, most or all: which punctuation is spoken
//   PARLOTEX_READ_NEW, PARLOTEX_TRACK, PARLOTEX_ECHO, PARLOTEX_REVIEW_KEYS
//                              listening to the child: see listening_settings.h
//   PARLOTEX_TEXT              utf-8 (default): files are Linux text, UTF-8 with LF;
//                              dos: files keep DOS's bytes and CR LF
//   PARLOTEX_SOCKET            set by the host for its child: where the resident copy
//                              answers the presence query
// A value that names a path holds a "/" in its first word; anything else is a command.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/config/listening_settings.h"

namespace host {

constexpr const char* settingPrefix = "PARLOTEX_";
constexpr const char* socketSetting = "PARLOTEX_SOCKET";

// Where the bytes of a printer, a serial port or the speech device go.
struct Destination {
    enum class Kind { none, path, command, espeak, speechDispatcher };
    Kind kind = Kind::none;
    std::filesystem::path path;
    std::vector<std::string> command;  // program and arguments
};

// How the speech engine speaks; what is not set is left to the engine (or to the user's
// own speech-dispatcher configuration).
struct Voice {
    enum class Punctuation { none, some, most, all };
    std::string name;      // PARLOTEX_VOICE
    std::string language;  // PARLOTEX_LANGUAGE
    std::optional<int> rate, pitch;  // -100 (slowest, lowest) to 100, 0 the usual
    std::optional<Punctuation> punctuation;
};
constexpr int voiceScale = 100;  // the rate and pitch settings run from -voiceScale to voiceScale

struct Settings {
    std::map<char, std::filesystem::path> drives;  // letter: folder
    Destination printers[2];
    Destination serialPorts[2];
    Destination speech;
    Voice voice;
    bool dosText = false;               // files keep DOS's bytes and CR LF
    std::vector<std::string> problems;  // settings that could not be taken, said at start
    bool menuSpeech = false;
    ListeningSettings listening;
};

// The settings from `environment` (name=value strings); `findProgram` tells whether a
// program exists on the PATH (for the default printer command).
Settings readSettings(const std::vector<std::string>& environment,
                      bool (*findProgram)(const std::string& name));

std::vector<std::string> environmentStrings();  // this process's environment
std::optional<std::string> settingOf(const std::vector<std::string>& environment,
                                     const std::string& name);
bool programOnPath(const std::string& name);

}  // namespace host
