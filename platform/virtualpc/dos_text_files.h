// Text files as a Linux host keeps them, UTF-8 with LF line ends, seen by DOS programs
// as code page 437 text.
//
// A file opened for reading that holds UTF-8 reads as one code page 437 byte for each
// of its characters: the character's own byte, or the stand-in when the code page has
// none; a tab reads as the blanks up to the next column that is a multiple of 8, as a
// Linux terminal shows it. A file that is no UTF-8 reads as its bytes. DOS positions in
// such a file count what DOS reads. What DOS writes goes out as UTF-8, each CR LF as an
// LF.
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
// including it, so that a short write tells how many DOS bytes went out. `texts`, when
// given, holds for each byte the UTF-8 it stands for instead ("" for its own character).
std::string linuxTextOf(std::string_view bytes, std::vector<std::size_t>* ends = nullptr,
                        const std::vector<std::string>* texts = nullptr);

// A stand-in that a read put into DOS's buffer: its offset there and the character it
// stands for, in UTF-8.
struct StandIn {
    uint16_t offset;
    std::string text;
};

// The text of one open UTF-8 file as DOS reads it, by DOS position. Positions already
// passed are found again from checkpoints, so reading section after section stays fast.
class Utf8FileView {
  public:
    // A view when the file holds UTF-8 with at least one character beyond ASCII or a tab
    // (its first `judgedBytes` decide); nullopt when its bytes are best read as they are.
    static std::optional<Utf8FileView> of(const HostFile& file);

    // `standIns`, when given, gets the stand-ins the read put into `buffer`.
    uint16_t read(const HostFile& file, uint32_t position, void* buffer, uint16_t count,
                  std::vector<StandIn>* standIns = nullptr);
    uint32_t characterCount(const HostFile& file);  // the DOS positions of the whole file

    static constexpr uint64_t judgedBytes = 64u << 20;
    static constexpr uint32_t tabWidth = 8;

    // Where a character of the file starts: its DOS position, its byte in the file and
    // its column in its line.
    struct Point {
        uint32_t position;
        uint64_t byte;
        uint32_t column;
    };

  private:
    explicit Utf8FileView(uint64_t firstByte) { checkpoints_.push_back({0, firstByte, 0}); }
    // The character whose DOS bytes hold `position` (or the end, if it comes first).
    Point seek(const HostFile& file, uint32_t position);
    void noteCheckpoint(const Point& point);

    static constexpr uint32_t checkpointSpacing = 4096;
    std::vector<Point> checkpoints_;  // by position, one each checkpointSpacing or more
};

}  // namespace vpc
