// The host side of the virtual PC's drives: a drive is a host folder; DOS names are
// found in it case-insensitively, and files are read and written through POSIX
// descriptors, with the drive's free space as the limit of any growth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtualpc/dos_names.h"

namespace vpc {

// A drive letter's mount: its host folder, its current directory and what a test made
// it do (critical errors, a limited free space).
struct Drive {
    std::optional<std::filesystem::path> folder;
    std::vector<std::string> currentDirectory;  // canonical components from the root
    bool criticalErrors = false;
    std::optional<uint64_t> freeSpace;          // none: unlimited
};

// Where a canonical name lies on the host.
struct HostLocation {
    uint16_t error = 0;                            // dosPathNotFound when a directory is missing
    std::filesystem::path directory;               // the folder that holds the leaf
    std::optional<std::filesystem::path> existing; // the leaf's host entry, if any
    bool isDirectory = false;
    bool isReadOnly = false;  // the owner write bit is clear (tests run as root)
};

// Walks `directories` down from `root` and looks for `leaf` there; an empty leaf names
// the last directory itself.
// In the host style the exact name is taken when it exists, else the first entry in
// host order whose name matches it ignoring ASCII case.
// In the UTF-8 style a name is taken as its bytes when that entry exists (a folder of the
// child's, already in UTF-8), else in UTF-8.
HostLocation locateOnHost(const std::filesystem::path& root,
                          const std::vector<std::string>& directories, std::string_view leaf,
                          NameStyle style = NameStyle::dos);

// The host name a new entry named `component` gets.
std::string hostNameOf(std::string_view component, NameStyle style);

// Owns one POSIX descriptor.
class HostFile {
  public:
    HostFile() = default;
    explicit HostFile(int descriptor) : descriptor_(descriptor) {}
    HostFile(HostFile&& other) noexcept : descriptor_(other.release()) {}
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile();

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int release();

  private:
    int descriptor_ = -1;
};

// Opens a host file for a DOS access code (0 read, 1 write, 2 both); `create` makes it,
// read-only when `readOnly`. A FIFO or a device opens without waiting for a peer.
// Returns a closed HostFile on failure.
HostFile openHostFile(const std::filesystem::path& path, uint8_t access, bool create,
                      bool readOnly);

uint64_t hostFileSize(const HostFile& file);

// Files whose every position a DOS offset can name: regular files below 2 GiB (DOS's
// seek takes signed offsets). Anything else (a FIFO, a device, a larger file) is
// refused, so that an open never waits and no write lands anywhere but at the end.
constexpr uint64_t largestDosFileSize = 0x7FFFFFFFu;
bool isDosSizedRegularFile(const HostFile& file);

// Up to `count` bytes from `position`; fewer at the end of the file.
uint16_t readHostFile(const HostFile& file, uint32_t position, void* buffer, uint16_t count);

// Writes at `position`, extending the file, as far as `freeSpace` lets the file grow;
// returns the bytes written. A count of 0 cuts or extends the file to `position`.
uint16_t writeHostFile(const HostFile& file, uint32_t position, const void* data,
                       uint16_t count, std::optional<uint64_t>& freeSpace);

// Cuts a file to 0 bytes, giving its space back to the drive.
void truncateHostFile(const HostFile& file, std::optional<uint64_t>& freeSpace);

}  // namespace vpc
