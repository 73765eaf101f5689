// parlotex: PARLOTEX over a Linux terminal program.
//
// Its arguments are the installer's command tail; going resident starts the program
// named after the RUN word (or $SHELL) in a pseudo-terminal under the pop-up.
#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/resident_state.h"
#include "host/image/parlotex_image.h"
#include "host/terminal/child/child.h"
#include "host/terminal/config/command_line.h"
#include "host/terminal/config/drives.h"
#include "host/terminal/config/help_listing.h"
#include "host/terminal/session/session.h"
#include "host/terminal/config/settings.h"
#include "host/terminal/tty/terminal.h"
#include "install/config_file.h"
#include "install/start.h"
#include "platform/virtualpc/machine.h"

namespace {

constexpr const char* version = "parlotex 1.0 (terminal host)";

// Within 80 columns; the configuration file's folders as drives.h looks for them.
void printUsage() {
    std::printf(
        "Usage: parlotex [OPTION...] RUN [PROGRAM [ARGUMENT...]]\n"
        "PARLOTEX, the pop-up scratch pad and screen speaker, over a terminal program.\n"
        "\n"
        "The arguments are PARLOTEX's command line, as on DOS: parlotex alone prints its\n"
        "help listing, parlotex M finds a hot key's code, parlotex A previews the menu's\n"
        "colours, parlotex -5 A23 RUN puts the menu on row 5 in grey on blue. The words\n"
        "after RUN name the program to run (default: $SHELL). Alt-M opens the menu.\n"
        "\n"
        "  -h, --help  this text\n"
        "  --version   the version\n"
        "\n"
        "Settings (environment):\n"
        "  PARLOTEX_DRIVE_A ... _Z    a drive's folder (C: is /)\n"
        "  PARLOTEX_P1, PARLOTEX_P2   printer: a file or device path, or a command (lp)\n"
        "  PARLOTEX_S1, PARLOTEX_S2   serial port device (/dev/ttyS0, /dev/ttyS1)\n"
        "  PARLOTEX_SPEECH  espeak-ng, speech-dispatcher, or a file to append lines to\n"
        "  PARLOTEX_MENU_SPEECH  on: the menu speaks itself (F2 reads the row again)\n"
        "  PARLOTEX_VOICE   the engine's voice by name (espeak-ng: en-us, en+f3)\n"
        "  PARLOTEX_LANGUAGE  the language to speak (de, en-gb)\n"
        "  PARLOTEX_RATE, PARLOTEX_PITCH  -100 to 100, 0 the usual (unset: the engine's)\n"
        "  PARLOTEX_PUNCTUATION  none, some, most or all: the punctuation spoken\n"
        "  PARLOTEX_READ_NEW  on: what the program adds to its screen is spoken\n"
        "  PARLOTEX_TRACK   on: a cursor key speaks what it reaches (default: READ_NEW's)\n"
        "  PARLOTEX_ECHO    off (the default), characters or words: typing is spoken\n"
        "  PARLOTEX_REVIEW_KEYS  TALK mode's review keys: action=key ..., or off\n"
        "  PARLOTEX_TEXT    utf-8 (Linux text, the default) or dos (DOS bytes, CR LF)\n"
        "The configuration file PARLOTEX is looked for in the current directory, then in\n"
        "$XDG_CONFIG_HOME/parlotex (~/.config/parlotex), in parlotex in each folder of\n"
        "$XDG_CONFIG_DIRS (/etc/xdg/parlotex), in PREFIX/etc/xdg/parlotex (make install),\n"
        "then along PATH.\n"
        "Manual: man parlotex, and %s.\n",
        host::documentationFolder().c_str());
}

// $HOME, or the home the password database gives the user.
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::filesystem::path(entry->pw_dir) : std::filesystem::path();
}

void mountDrives(vpc::DosKernel& dos, const host::Settings& settings, host::Session& session) {
    dos.setNameStyle(settings.dosText ? vpc::NameStyle::host : vpc::NameStyle::hostUtf8);
    dos.setTextStyle(settings.dosText ? vpc::TextStyle::dosBytes : vpc::TextStyle::linuxText);
    dos.setAppendOnly(true);  // the system only ever appends; nothing may land elsewhere
    dos.setTypedNames([home = homeFolder(), drives = settings.drives](std::string_view typed) {
        return host::homeDosName(typed, home, drives);
    });
    // The configuration file is opened for an update it never makes: one its owner keeps
    // from changes (chmod 444) is read, not passed over.
    dos.setUpdatesOfReadOnlyFilesRead(true);
    for (const std::string& problem : settings.problems) session.warn("parlotex: " + problem + "\n");
    for (const auto& [letter, folder] : settings.drives) {
        try {
            dos.mount(letter, folder);
        } catch (const std::invalid_argument& problem) {
            session.warn(std::string("parlotex: drive ") + letter + ": " + problem.what() + "\n");
        }
    }
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    if (const auto location = host::dosLocationOf(here, settings.drives)) {
        try {
            dos.setCurrentDrive(location->drive);
            dos.setCurrentDirectory(location->drive, location->directory);
        } catch (const std::invalid_argument&) {
        }
    }
}

// The speech device answers to the name the configuration gave it.
void presentSpeechDevice(vpc::DosKernel& dos) {
    std::string name;
    for (const char c : residentState.speechDeviceName) {
        if (c == '\0' || c == ' ') break;
        name += c;
    }
    if (!name.empty()) dos.speech.name = name;
}

std::vector<std::string> programToRun(const std::vector<std::string>& arguments) {
    std::vector<std::string> program = host::programAfterRunWord(arguments).value_or(std::vector<std::string>{});
    if (program.empty()) {
        const char* shell = std::getenv("SHELL");
        program.push_back(shell != nullptr && *shell != 0 ? shell : "/bin/sh");
    }
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto option = host::linuxOptionOf(arguments)) {
        switch (option->kind) {
            case host::LinuxOption::Kind::help: printUsage(); return 0;
            case host::LinuxOption::Kind::version: std::printf("%s\n", version); return 0;
            case host::LinuxOption::Kind::refused: std::fputs(option->refusal.c_str(), stderr); return 2;
        }
    }
    // The DOS listing speaks of DOS; an empty tail gets the one that is true here.
    if (host::commandTailOf(arguments).empty()) {
        std::fputs(host::linuxHelpListing().c_str(), stdout);
        return 0;
    }
    // Going resident needs a terminal and a program that runs: say so before the
    // installer prints its banner. Without a program named (the options' end), and for
    // the finder and the preview, the installer still reads the options and the
    // configuration file, so that refusals are told, but ends before it draws or prompts.
    const auto named = host::programAfterRunWord(arguments);
    if (named && !::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "parlotex: standard input is not a terminal\n");
        return 2;
    }
    const std::vector<std::string> program = programToRun(arguments);
    if (const int problem = named ? host::programProblem(program[0]) : 0) {
        std::fprintf(stderr, "parlotex: %s: %s\n", program[0].c_str(), std::strerror(problem));
        return host::exitCodeOfProblem(problem);
    }
    try {
        const std::vector<std::string> environment = host::environmentStrings();
        vpc::Machine machine;
        const host::Settings settings = host::readSettings(environment, host::programOnPath);
        host::Session session(machine, settings, environment);
        // A start inside a hosted program finds the resident copy and keeps the screen.
        if (named && !host::settingOf(environment, host::socketSetting)) session.clearScreenFirst();
        mountDrives(machine.dos, settings, session);

        // Raw before the installer prints a word: a key typed ahead of its first read (the
        // finder's) is kept for it, not echoed and lost.
        if (::isatty(STDIN_FILENO)) host::RawMode::enter();
        configFilePlace = ConfigFilePlace{};
        const vpc::ProgramOutcome installed =
            machine.run(image::parlotex(), host::commandTailOf(arguments), session.dosEnvironment());
        const bool resident = installed.how == vpc::ProgramEnd::stayedResident;
        if (resident && !::isatty(STDIN_FILENO)) throw host::NoTerminal{};
        session.installerEnded(resident ? 0 : installed.exitCode);
        if (!resident) {
            if (!installed.output.empty() && installed.output.back() != '\n')
                std::fputs("\r\n", installed.exitCode == 0 ? stdout : stderr);
            host::RawMode::restore();
            // A second start with a program named runs it in the hosted one, as it would
            // have been run under the first start.
            if (installed.exitCode == 0 && session.foundResidentCopy() && named && !named->empty()) {
                std::fflush(stdout);
                host::replaceWith(*named);
                const int problem = errno;
                std::fprintf(stderr, "parlotex: %s: %s\n", program[0].c_str(), std::strerror(problem));
                return host::exitCodeOfProblem(problem);
            }
            return installed.exitCode;
        }
        presentSpeechDevice(machine.dos);
        if (!host::RawMode::enter() || !session.startChild(program, installed.output)) {
            host::RawMode::restore();
            std::fprintf(stderr, "parlotex: cannot start %s: %s\n", program[0].c_str(), std::strerror(errno));
            return 1;
        }
        machine.run(vpc::ProgramImage{program[0], [&session] { session.runForeground(); }, {}});
        return 0;
    } catch (const host::NoTerminal&) {
        host::RawMode::restore();
        std::fprintf(stderr, "parlotex: standard input is not a terminal\n");
        return 2;
    } catch (const host::HostEnd& end) {
        host::RawMode::restore();
        return end.exitCode;
    } catch (const std::exception& problem) {
        host::RawMode::restore();
        std::fprintf(stderr, "\r\nparlotex: %s\n", problem.what());
        return 1;
    }
}
