// DOS file names as the kernel of the virtual PC reads them: a drive letter and colon,
// "\"-separated components (DOS takes "/" as well), "." and "..", each component
// upper-cased and cut to 8.3. Also which host file names DOS can see at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace vpc {

// How names meet the host's folders (DosKernel::setNameStyle): folded to 8.3 as DOS sees
// them, as typed, or as typed with their code page 437 characters in UTF-8, which is how
// a Linux host names its files.
enum class NameStyle { dos, host, hostUtf8 };

// A name taken apart without touching any disk: the drive and the canonical components
// from the root, as DOS builds them before it searches a directory.
struct DosName {
    uint16_t error = 0;                    // 0, dosFileNotFound or dosPathNotFound
    char drive = 'C';                      // 'A' to 'Z'
    std::vector<std::string> directories;  // canonical 8.3 components, from the root
    std::string leaf;                      // canonical 8.3 name of the entry itself
    bool leafIsDirectory = false;          // the name ends in "." or "..": no leaf
    bool hasDirectoryPart = false;         // the name itself gives a directory
};

// Drive letter of "X:" at the start of `name`, upper-cased; nullopt when there is none.
// A colon after something other than a letter gives '\0'.
std::optional<char> driveOfName(std::string_view name);

// Canonicalises `name` against the current directory `currentDirectory` of its drive
// (`drive`, already taken from the name or the current drive).
// In the host style a component is kept as typed (only "." and ".." and empty ones are
// special), so long and lower-case names reach the host unchanged.
DosName canonicalName(std::string_view name, char drive,
                      const std::vector<std::string>& currentDirectory,
                      NameStyle style = NameStyle::dos);

// One component as DOS stores it: upper case, base cut to 8 and extension to 3;
// nullopt when DOS refuses it (a forbidden character, an empty base, a second dot).
std::optional<std::string> canonicalComponent(std::string_view component);

// The DOS name of a host directory entry, or nullopt when the host name is not a valid
// 8.3 name (DOS cannot see it).
std::optional<std::string> dosNameOfHostEntry(std::string_view hostName);

// The part of a canonical name before its dot: what device names are matched against.
std::string_view baseOf(std::string_view canonical);

// "A:\SUB\FILE.TXT" for the canonical parts.
std::string fullDosName(char drive, const std::vector<std::string>& directories,
                        std::string_view leaf);

}  // namespace vpc
