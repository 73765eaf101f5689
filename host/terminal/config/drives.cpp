/*
 * Translates between Linux paths and DOS drive names, and finds the program's configuration and
 * manual folders. The home name and the search path both go through dosLocationOf, which picks the
 * drive for a path by comparing path text alone, without touching the disk. The folder lookups
 * work from the XDG environment variables and from the prefix taken from the running program's own
 * location.
 */
#include "host/terminal/config/drives.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace host {

namespace fs = std::filesystem;

std::optional<DosLocation> dosLocationOf(const fs::path& hostPath, const std::map<char, fs::path>& drives) {
    const fs::path path = hostPath.lexically_normal();
    std::optional<DosLocation> best;
    std::size_t bestDepth = 0;
    for (const auto& [letter, folder] : drives) {
        const fs::path root = folder.lexically_normal();
        const fs::path relative = path.lexically_relative(root);
        // An empty result means that no relative path exists, and a leading ".." that the path
        // lies outside this drive's folder.
        if (relative.empty() || *relative.begin() == "..") continue;
        const std::size_t depth = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
        // The deepest folder wins: with C: on / and D: on /home/ann, /home/ann/notes matches at
        // depths 1 and 3 and becomes D:\notes. On equal depth the earlier letter stays.
        if (best && depth <= bestDepth) continue;
        std::string directory;
        for (const fs::path& part : relative)
            if (part != "." && !part.empty()) directory += "\\" + part.string();
        best = DosLocation{letter, directory.empty() ? "\\" : directory};
        bestDepth = depth;
    }
    return best;
}

std::optional<std::string> homeDosName(std::string_view typed, const fs::path& home,
                                       const std::map<char, fs::path>& drives) {
    static constexpr std::string_view homeWords[] = {"~", "$HOME", "${HOME}"};
    for (const std::string_view word : homeWords) {
        if (typed.substr(0, word.size()) != word) continue;
        const std::string_view rest = typed.substr(word.size());
        if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') continue;  // "~ann", "$HOMEWORK"
        if (home.empty() || !home.is_absolute()) return std::nullopt;
        const auto location = dosLocationOf(home, drives);
        if (!location) return std::nullopt;
        // A home folder at the drive's root is dropped here, so "~\a" gives "D:\a" and not
        // "D:\\a"; "~" alone gets its backslash back below.
        const std::string folder = location->directory == "\\" ? "" : location->directory;
        return std::string(1, location->drive) + ":" + (folder.empty() && rest.empty() ? "\\" : folder) +
               std::string(rest);
    }
    return std::nullopt;
}

std::string dosSearchPath(const std::string& hostPath, const std::map<char, fs::path>& drives) {
    std::string out;
    std::istringstream folders(hostPath);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry means the current directory to a Unix shell; it is left out here along
        // with relative ones.
        if (folder.empty() || folder[0] != '/') continue;
        const auto location = dosLocationOf(folder, drives);
        if (!location) continue;
        if (!out.empty()) out += ';';
        out += std::string(1, location->drive) + ":" + location->directory;
    }
    return out;
}

namespace {

// PREFIX of PREFIX/bin/parlotex, this program.
std::optional<fs::path> installPrefix() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    // Two steps up: /usr/local/bin/parlotex gives /usr/local.
    return program.parent_path().parent_path();
}

}  // namespace

std::vector<fs::path> configurationFolders() {
    std::vector<fs::path> folders;
    // A relative or empty value counts as unset, and the home folder's .config is used instead.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        folders.push_back(fs::path(config) / "parlotex");
    } else {
        const char* home = std::getenv("HOME");
        folders.push_back(fs::path(home != nullptr ? home : "/") / ".config" / "parlotex");
    }
    // Relative entries are not looked at: the XDG base directory rules make them invalid.
    const char* system = std::getenv("XDG_CONFIG_DIRS");
    std::istringstream entries(system != nullptr && *system != 0 ? system : "/etc/xdg");
    for (std::string entry; std::getline(entries, entry, ':');)
        if (!entry.empty() && entry[0] == '/') folders.push_back(fs::path(entry) / "parlotex");
    // Where make install PREFIX=... put the sample beside this program: PREFIX/etc/xdg.
    if (const auto prefix = installPrefix()) {
        const fs::path installed = *prefix / "etc" / "xdg" / "parlotex";
        // A program in /bin has the prefix /, whose folder is /etc/xdg/parlotex, often in the list
        // already; it keeps its earlier place and is not searched twice.
        if (std::find(folders.begin(), folders.end(), installed) == folders.end()) folders.push_back(installed);
    }
    return folders;
}

fs::path documentationFolder() {
    if (const auto prefix = installPrefix()) {
        const fs::path beside = *prefix / "share" / "doc" / "parlotex";
        std::error_code error;
        // With the error code given, a folder that cannot be read counts as one without the manual
        // instead of throwing.
        if (fs::is_regular_file(beside / "manual.txt", error)) return beside;
    }
    return "/usr/share/doc/parlotex";
}

}  // namespace host
