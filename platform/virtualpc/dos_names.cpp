/*
 * Parses path names into a drive, directory components from the root and a leaf, by string work
 * alone. canonicalName drives the process: it drops the drive prefix, splits the rest at
 * separators and walks the parts over a copy of the current directory, passing each ordinary part
 * to canonicalComponent or hostComponent according to the style. In the other direction,
 * dosNameOfHostEntry decides whether a host entry has a DOS name, using the same component rules
 * after a stricter length check. No state is kept between calls.
 */
#include "platform/virtualpc/dos_names.h"

namespace vpc {

namespace {

constexpr std::string_view forbiddenCharacters = "\"*?<>|+=,;[]: /\\";
constexpr std::size_t baseLength = 8;
constexpr std::size_t extensionLength = 3;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The cast to unsigned keeps bytes from 0x80 up valid; as a signed char they would be negative and
// fail the first comparison. The dot is accepted here, so callers must split it off first.
bool isNameCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && forbiddenCharacters.find(c) == std::string_view::npos;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool allNameCharacters(std::string_view text) {
    for (char c : text) {
        if (!isNameCharacter(c)) return false;
    }
    return true;
}

std::string upperCut(std::string_view text, std::size_t length) {
    std::string out;
    for (char c : text.substr(0, length)) out += upper(c);
    return out;
}

// The loop runs one step past the end so that the last part is pushed too. Empty parts are kept:
// "A\\\\B" gives "A", "" and "B", and an empty path gives one empty part. The views point into the
// caller's text.
std::vector<std::string_view> splitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// A component as the host keeps it: any bytes but NUL, which no host name can hold.
std::optional<std::string> hostComponent(std::string_view component) {
    if (component.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string{component};
}

}  // namespace

std::optional<char> driveOfName(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return std::nullopt;
    const char letter = upper(name[0]);
    return (letter >= 'A' && letter <= 'Z') ? letter : '\0';
}

// Splits at the first dot, so a second dot turns up inside the extension and is refused.
// "longname1.text" becomes "LONGNAME.TEX", and "readme." loses its bare dot and becomes "README".
std::optional<std::string> canonicalComponent(std::string_view component) {
    const std::size_t dot = component.find('.');
    const std::string_view base = component.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (base.empty() || !allNameCharacters(base)) return std::nullopt;
    if (extension.find('.') != std::string_view::npos || !allNameCharacters(extension)) {
        return std::nullopt;
    }
    std::string out = upperCut(base, baseLength);
    if (!extension.empty()) {
        out += '.';
        out += upperCut(extension, extensionLength);
    }
    return out;
}

std::optional<std::string> dosNameOfHostEntry(std::string_view hostName) {
    const std::size_t dot = hostName.find('.');
    const std::size_t baseSize = dot == std::string_view::npos ? hostName.size() : dot;
    const std::size_t extensionSize =
        dot == std::string_view::npos ? 0 : hostName.size() - dot - 1;
    // Lengths are checked before canonicalComponent, which would cut a long name and make it look
    // like a different, valid one. A trailing dot is refused as well, since "README." would
    // otherwise come out the same as "README".
    const bool fits = baseSize <= baseLength && extensionSize <= extensionLength &&
                      (dot == std::string_view::npos || extensionSize > 0);
    if (!fits) return std::nullopt;
    return canonicalComponent(hostName);
}

std::string_view baseOf(std::string_view canonical) {
    return canonical.substr(0, canonical.find('.'));
}

std::string fullDosName(char drive, const std::vector<std::string>& directories,
                        std::string_view leaf) {
    std::string out{drive};
    out += ":\\";
    for (const auto& directory : directories) out += directory + "\\";
    out += leaf;
    return out;
}

DosName canonicalName(std::string_view name, char drive,
                      const std::vector<std::string>& currentDirectory, NameStyle style) {
    DosName result;
    result.drive = drive;
    // An engaged result holding '\0' still counts as true, so "1:X" loses its prefix too; the
    // drive used is the caller's argument.
    if (driveOfName(name)) name.remove_prefix(2);
    if (name.empty()) {
        result.error = dosFileNotFound;
        return result;
    }
    const bool absolute = isSeparator(name.front());
    if (absolute) name.remove_prefix(1);
    std::vector<std::string_view> parts = splitComponents(name);
    result.hasDirectoryPart = parts.size() > 1 || absolute;
    // A relative name starts from the current directory: with SUB current, "..\\X.TXT" pops SUB
    // and leaves X.TXT in the root.
    std::vector<std::string> path = absolute ? std::vector<std::string>{} : currentDirectory;

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string_view part = parts[i];
        // A bad last component means the file is not found (2), a bad earlier one that the path is
        // not found (3).
        const uint16_t refusal = last ? 2 : 3;
        if (part.empty()) {
            // "A\\B", or a name ending in a separator: a path without a file
            result.error = dosPathNotFound;
            return result;
        }
        if (part == "." || part == "..") {
            if (part == "..") {
                if (path.empty()) {
                    result.error = dosPathNotFound;  // the root has no parent
                    return result;
                }
                path.pop_back();
            }
            result.leafIsDirectory = last;
            continue;
        }
        const auto canonical =
            style == NameStyle::dos ? canonicalComponent(part) : hostComponent(part);
        if (!canonical) {
            result.error = refusal;
            return result;
        }
        if (last) {
            result.leaf = *canonical;
        } else {
            path.push_back(*canonical);
        }
    }
    // Reached only on success; after an error the directories stay empty, so check the error
    // first.
    result.directories = std::move(path);
    return result;
}

}  // namespace vpc
