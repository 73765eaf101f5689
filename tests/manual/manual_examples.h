// The examples of the user manual (docs/manual.md), read from the Markdown itself so that
// the tests run exactly what a reader is shown.
//
// A DOS example is a fenced block marked dos-example: lines "C:\>PARLOTEX tail", each
// followed by the output it prints; a line "..." stands for the rest of that output.
// Words after the marker: exit=N (every command ends with exit code N), resident (the
// first command stays resident), keys=Alt-M,Space,F11 (typed before the first command).
// Lines before the first command such as "» line 10 of C:\PARLOTEX: 25,17" put the
// sample configuration file on C: with that line changed ("(removed)" removes it).
//
// A settings example is a block marked settings-example: one "C:\>PARLOTEX tail" line,
// then, each marked with a leading "» ", what that installation sets: "menu rows: 10 to 14", "menu attribute: 23", "hot
// key: Alt-N" or "hot key: Alt with 5 on the numeric keypad", "talk rows: 2 to 24",
// "text buffer: 10,000 bytes".
//
// A stamp example is a block marked stamp-example, lines such as
// Alt-D on 24 December 2026 types "December 24, 2026" and Alt-T at 15:25 types " 3:25pm".
//
// A menu example is a block marked menu-example: "WRITE field:", "text row:", optional
// "cursor:" (a 1-based column), "key:", then "printer N receives:" or "serial port N
// receives:" with control characters written as <ESC>, <CR> and the like.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace manual {

std::filesystem::path sourceFolder();  // the repository, found from this file's path
std::string readFile(const std::filesystem::path& path);

// UTF-8 text of the manual as the code page 437 bytes a DOS program prints.
std::string toCp437(const std::string& utf8);

struct DosCommand {
    std::string tail;                  // as DOS passes it, with its leading blank
    std::vector<std::string> output;   // lines, code page 437
    bool restUnchecked = false;        // the output ended with "..."
};

struct DosExample {
    int line = 0;  // of the fence in manual.md
    std::vector<DosCommand> commands;
    std::optional<int> exitCode;
    bool firstStaysResident = false;
    std::vector<uint16_t> keys;
    std::vector<std::pair<int, std::string>> sampleChanges;  // 1-based line, new text
    std::string name;  // for the test's name
};

constexpr const char* removedLine = "(removed)";

// The sample configuration file (CR LF lines) with the example's changes.
std::string changedSample(const DosExample& example);

struct MenuExample {
    int line = 0;
    std::string writeField;
    std::string textRow;
    int cursorColumn = 1;
    uint16_t key = 0;
    bool printer = true;  // else a serial port
    int unit = 1;         // 1 or 2
    std::string received;
    std::string name;
};

struct SettingsExample {
    int line = 0;
    std::string tail;
    std::optional<uint8_t> menuTopRow, menuAttribute, talkTopRow, talkBottomRow;
    std::optional<uint16_t> hotKey, storageSize;
    std::string name;
};

struct StampExample {
    int line = 0;
    uint16_t key = 0;  // Alt-D or Alt-T
    uint16_t year = 2026;
    uint8_t month = 1, day = 1, hour = 0, minute = 0;
    std::string typed;
    std::string name;
};

// For test names and messages: the example's name.
inline void PrintTo(const DosExample& example, std::ostream* out) { *out << example.name; }
inline void PrintTo(const MenuExample& example, std::ostream* out) { *out << example.name; }
inline void PrintTo(const SettingsExample& example, std::ostream* out) { *out << example.name; }
inline void PrintTo(const StampExample& example, std::ostream* out) { *out << example.name; }

std::vector<DosExample> dosExamples();
std::vector<MenuExample> menuExamples();
std::vector<SettingsExample> settingsExamples();
std::vector<StampExample> stampExamples();

}  // namespace manual
