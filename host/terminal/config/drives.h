// DOS drives on host folders: C: is / unless a setting says otherwise. A host path is
// presented to DOS on the drive whose folder holds it most closely ("C:\home\ann").
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DosLocation {
    char drive;
    std::string directory;  // "\" or "\home\ann"
};

std::optional<DosLocation> dosLocationOf(const std::filesystem::path& hostPath,
                                         const std::map<char, std::filesystem::path>& drives);

// A name typed in the menu as a Linux user types it for a file of their own: "~",
// "$HOME" or "${HOME}", alone or before a separator, is the home folder `home`, in the DOS
// name of the drive that holds it ("~\notes\h.txt" is "C:\home\ann\notes\h.txt").
// nullopt for any other name, or when no drive holds the home folder. Nothing else of a
// shell's is done to a name: it is a name to open, never a command.
std::optional<std::string> homeDosName(std::string_view typed, const std::filesystem::path& home,
                                       const std::map<char, std::filesystem::path>& drives);

// A host search path ("/usr/bin:/bin") in its DOS form ("C:\usr\bin;C:\bin"); folders
// on no drive are left out.
std::string dosSearchPath(const std::string& hostPath, const std::map<char, std::filesystem::path>& drives);

// Where the configuration file is looked for after the current directory, in order: the
// user's own ($XDG_CONFIG_HOME/parlotex, or ~/.config/parlotex), then the system's
// (parlotex in each folder of $XDG_CONFIG_DIRS, or /etc/xdg/parlotex), then the one of
// the prefix this program is installed in (PREFIX/etc/xdg/parlotex).
std::vector<std::filesystem::path> configurationFolders();

// Where the manual of this program is: PREFIX/share/doc/parlotex beside PREFIX/bin/parlotex
// when it holds the manual (make install, the package), else the package's folder.
std::filesystem::path documentationFolder();

}  // namespace host
