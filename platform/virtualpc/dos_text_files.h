// Text files as a Linux host keeps them, UTF-8 with LF line ends, seen by DOS programs
// as code page 437 text.
//
// A file opened for reading that holds UTF-8 reads as one code page 437 byte for each
// of its characters: the character's own byte, or the stand-in when the code page has
// none; a byte that is no UTF-8 reads as itself. DOS positions in such a file count
// characters. What DOS writes goes out as UTF-8, each CR LF as an LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/virtualpc/dos_host_files.h"

namespace vpc {

// How the host keeps the text of its files: as the very bytes DOS reads and writes, or
// as Linux text.
enum class TextStyle : uint8_t { dosBytes, linuxText };

constexpr uint8_t cp437StandIn = '?';

// The code page 437 byte of a Unicode character, or the stand-in.
uint8_t cp437ByteOf(char32_t character);

// DOS text (code page 437, CR LF) as Linux text (UTF-8, LF); control bytes stay as
// they are. `ends` gets, for each byte of `bytes`, the length of the text up to and
// including it, so that a short write tells how many DOS bytes went out.
std::string linuxTextOf(std::string_view bytes, std::vector<std::size_t>* ends = nullptr);

// The characters of one open UTF-8 file, read by character position. Positions already
// passed are found again from checkpoints, so reading section after section stays fast.
class Utf8FileView {
  public:
    // A view when the file holds UTF-8 with at least one character beyond ASCII (its
    // first `judgedBytes` decide); nullopt when its bytes are best read as they are.
    static std::optional<Utf8FileView> of(const HostFile& file);

    uint16_t read(const HostFile& file, uint32_t position, void* buffer, uint16_t count);
    uint32_t characterCount(const HostFile& file);

    static constexpr uint64_t judgedBytes = 64u << 20;

  private:
    explicit Utf8FileView(uint64_t firstByte) { checkpoints_.push_back({0, firstByte}); }
    // Walks to the character at `position` (or the end, if it comes first): the
    // character reached and its byte offset.
    std::pair<uint32_t, uint64_t> seek(const HostFile& file, uint32_t position);
    void noteCheckpoint(uint32_t character, uint64_t byte);

    static constexpr uint32_t checkpointSpacing = 4096;
    std::vector<std::pair<uint32_t, uint64_t>> checkpoints_;  // character: its byte
};

}  // namespace vpc
