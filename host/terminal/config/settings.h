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

struct Settings {
    std::map<char, std::filesystem::path> drives;  // letter: folder
    Destination printers[2];
    Destination serialPorts[2];
    Destination speech;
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
