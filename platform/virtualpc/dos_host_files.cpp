/*
 * Finds DOS names in host folders and reads and writes the files through POSIX descriptors.
 * locateOnHost walks a canonical name down from the mount folder, matching each part by the name
 * style; the entry it finds, or a new name made by hostNameOf, is what openHostFile opens. Reads
 * and writes take their position from the caller and use pread and pwrite, so the descriptor's own
 * offset plays no part. A change of a file's size is settled with the drive's free space, which
 * the caller passes by reference.
 */
#include "platform/virtualpc/dos_host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/virtualpc/dos_names.h"
#include "platform/virtualpc/video.h"

namespace vpc {

namespace {

namespace fs = std::filesystem;

// A pointer moved before the start of the file (DOS lets seeks do that) reads as far
// beyond the end and cannot be written at.
constexpr uint64_t largestPosition = largestDosFileSize;

// The host entry DOS sees as `dosName` in `folder`; several host names may fold to one
// DOS name, and the first in host order wins, so the choice is the same every run.
std::optional<fs::path> findEntry(const fs::path& folder, std::string_view dosName) {
    std::vector<fs::path> matches;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const auto seen = dosNameOfHostEntry(entry.path().filename().string());
        if (seen && *seen == dosName) matches.push_back(entry.path());
    }
    if (matches.empty()) return std::nullopt;
    return *std::min_element(matches.begin(), matches.end());
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::optional<fs::path> exactEntry(const fs::path& folder, std::string_view name) {
    std::error_code error;
    fs::path exact = folder / fs::path(std::string{name});
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // entry here.
    if (fs::symlink_status(exact, error).type() != fs::file_type::not_found && !error) return exact;
    return std::nullopt;
}

std::optional<fs::path> findHostEntry(const fs::path& folder, std::string_view name) {
    if (auto exact = exactEntry(folder, name)) return exact;
    std::error_code error;
    std::vector<fs::path> matches;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (sameIgnoringCase(entry.path().filename().string(), name)) matches.push_back(entry.path());
    if (matches.empty()) return std::nullopt;
    return *std::min_element(matches.begin(), matches.end());
}

std::optional<fs::path> findEntryIn(const fs::path& folder, std::string_view name, NameStyle style) {
    if (style == NameStyle::dos) return findEntry(folder, name);
    // The bytes are tried as given before any conversion: in a name already in UTF-8, each byte
    // from 80h up would otherwise be taken for a code page 437 character and converted a second
    // time.
    if (style == NameStyle::hostUtf8)
        if (auto asTyped = exactEntry(folder, name)) return asTyped;
    return findHostEntry(folder, hostNameOf(name, style));
}

bool isReadOnlyEntry(const fs::path& path) {
    struct stat status {};
    // When stat fails the entry counts as writable, and the open that follows decides.
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

// Charges growth to the drive or gives back what a cut frees; an unlimited drive keeps no count.
// The charge stops at 0 because the value is unsigned: with 30 bytes left, growth from 100 to 150
// leaves 0 and does not wrap.
void changeFreeSpace(std::optional<uint64_t>& freeSpace, uint64_t oldSize, uint64_t newSize) {
    if (!freeSpace) return;
    if (newSize > oldSize) {
        *freeSpace -= std::min(*freeSpace, newSize - oldSize);
    } else {
        *freeSpace += oldSize - newSize;
    }
}

// The largest size the file may reach on its drive.
uint64_t sizeLimit(uint64_t size, const std::optional<uint64_t>& freeSpace) {
    // Free space counts on top of what the file already holds: 1000 bytes with 500 free may reach
    // 1500. With 0 free the limit is the present size, so overwriting still works.
    const uint64_t limit = freeSpace ? size + *freeSpace : largestPosition;
    return std::min(limit, largestPosition);
}

}  // namespace

std::string hostNameOf(std::string_view component, NameStyle style) {
    if (style != NameStyle::hostUtf8) return std::string{component};
    std::string name;
    for (const char byte : component)  // ASCII as it is, the rest of code page 437 in UTF-8
        name += static_cast<uint8_t>(byte) < 0x80 ? std::string(1, byte) : cp437ToUtf8(static_cast<uint8_t>(byte));
    return name;
}

HostLocation locateOnHost(const fs::path& root, const std::vector<std::string>& directories,
                          std::string_view leaf, NameStyle style) {
    HostLocation location;
    fs::path folder = root;
    for (const auto& directory : directories) {
        const auto next = findEntryIn(folder, directory, style);
        std::error_code error;
        // A part that exists but is a plain file fails like a missing one. A missing leaf is not
        // an error: `existing` just stays empty, and a create can use `directory`.
        if (!next || !fs::is_directory(*next, error)) {
            location.error = dosPathNotFound;
            return location;
        }
        folder = *next;
    }
    location.directory = folder;
    location.existing =
        leaf.empty() ? std::optional<fs::path>{folder} : findEntryIn(folder, leaf, style);
    if (location.existing) {
        std::error_code error;
        location.isDirectory = fs::is_directory(*location.existing, error);
        location.isReadOnly = isReadOnlyEntry(*location.existing);
    }
    return location;
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the new one is taken, and release leaves the other
        // object at -1, so each descriptor has one owner to close it.
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.release();
    }
    return *this;
}

HostFile::~HostFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

int HostFile::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

HostFile openHostFile(const fs::path& path, uint8_t access, bool create, bool readOnly) {
    static constexpr int accessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // Access codes above 2 are held to read and write, which keeps the index inside the table.
    int flags = accessFlags[access <= 2 ? access : 2] | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (create) flags |= O_CREAT;
    // The mode matters only when O_CREAT makes the file. It does not limit this descriptor, so a
    // new read-only file can still be written through the handle that created it.
    const mode_t mode = readOnly ? 0444 : 0644;
    // A failed open gives -1, which is a closed HostFile. The caller looks at errno next, so no
    // other system call may come between.
    return HostFile{::open(path.c_str(), flags, mode)};
}

uint64_t hostFileSize(const HostFile& file) {
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

bool isDosSizedRegularFile(const HostFile& file) {
    struct stat status {};
    return ::fstat(file.descriptor(), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<uint64_t>(status.st_size) <= largestDosFileSize;
}

uint16_t readHostFile(const HostFile& file, uint32_t position, void* buffer, uint16_t count) {
    const uint64_t size = hostFileSize(file);
    // Also catches a pointer that wrapped below 0: FFFFFFF0h lies past the end of any file that
    // isDosSizedRegularFile admits.
    if (position >= size) return 0;
    const auto wanted = static_cast<uint16_t>(std::min<uint64_t>(count, size - position));
    const ssize_t got = ::pread(file.descriptor(), buffer, wanted, position);
    return got > 0 ? static_cast<uint16_t>(got) : 0;
}

uint16_t writeHostFile(const HostFile& file, uint32_t position, const void* data,
                       uint16_t count, std::optional<uint64_t>& freeSpace) {
    const uint64_t size = hostFileSize(file);
    const uint64_t limit = sizeLimit(size, freeSpace);
    if (count == 0) {
        // Extending is held to the limit as well: a 100-byte file with 50 bytes free, cut at
        // position 200, becomes 150 bytes long and leaves 0 free.
        const uint64_t newSize = std::min<uint64_t>(position, limit);
        if (::ftruncate(file.descriptor(), static_cast<off_t>(newSize)) == 0) {
            changeFreeSpace(freeSpace, size, newSize);
        }
        return 0;
    }
    if (position >= limit) return 0;
    const auto fits = static_cast<uint16_t>(std::min<uint64_t>(count, limit - position));
    const ssize_t put = ::pwrite(file.descriptor(), data, fits, position);
    if (put <= 0) return 0;
    // Only growth is charged, and a gap before the written bytes is part of it: 10 bytes put at
    // 120 in a 100-byte file make it 130 and cost 30.
    changeFreeSpace(freeSpace, size, std::max<uint64_t>(size, position + uint64_t(put)));
    return static_cast<uint16_t>(put);
}

void truncateHostFile(const HostFile& file, std::optional<uint64_t>& freeSpace) {
    const uint64_t size = hostFileSize(file);
    // The space is given back only once the cut has succeeded.
    if (::ftruncate(file.descriptor(), 0) == 0) changeFreeSpace(freeSpace, size, 0);
}

}  // namespace vpc
