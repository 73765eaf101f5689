/*
 * Translates between UTF-8 files on the host and the code page 437 bytes a DOS program sees. On
 * the way in, of() judges whether a file is UTF-8, seek() walks from the nearest checkpoint to a
 * DOS position and read() decodes on from there; ByteWalk fetches the bytes in chunks and decode()
 * turns each sequence into one byte. On the way out, linuxTextOf() maps bytes to UTF-8 and drops a
 * CR that stands before an LF. A view keeps no file of its own, so each call passes it, and the
 * checkpoints hold only while the bytes before them stay the same.
 */
#include "platform/virtualpc/dos_text_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/virtualpc/video.h"

namespace vpc {

namespace {

constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t tab = 0x09;
constexpr uint8_t blank = 0x20;
constexpr std::size_t chunkSize = 64 * 1024;
constexpr std::size_t longestSequence = 4;

// The reverse of cp437ToUtf8 for 80h to FFh, built once on first use by decoding each glyph. For
// the bytes C3 A9 the lead gives 3, and (3 << 6) | 29h is E9h, the character that byte 82h shows.
const std::map<char32_t, uint8_t>& bytesOfCharacters() {
    static const std::map<char32_t, uint8_t> table = [] {
        std::map<char32_t, uint8_t> bytes;
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            const std::string glyph = cp437ToUtf8(static_cast<uint8_t>(byte));
            char32_t character = 0;
            // The glyphs are two or three UTF-8 bytes.
            const auto lead = static_cast<uint8_t>(glyph[0]);
            character = glyph.size() == 2 ? lead & 0x1F : lead & 0x0F;
            for (std::size_t i = 1; i < glyph.size(); ++i)
                character = (character << 6) | (static_cast<uint8_t>(glyph[i]) & 0x3F);
            bytes.emplace(character, static_cast<uint8_t>(byte));
        }
        return bytes;
    }();
    return table;
}

// One character from `bytes`: its code page 437 byte and its length; a byte that starts
// no well-formed UTF-8 sequence (overlong forms and surrogates included) is `valid`
// false and stands for itself.
struct Decoded {
    uint8_t byte;
    // File bytes consumed. It is 0 only when ByteWalk::next finds the file shorter than expected,
    // so callers take 0 as the end.
    uint8_t length;
    bool valid;
};

// Needs at least one byte in `bytes`. A malformed sequence consumes just its first byte, so a walk
// always moves on and can pick up again at the next byte.
Decoded decode(const uint8_t* bytes, std::size_t available) {
    const uint8_t lead = bytes[0];
    if (lead < 0x80) return {lead, 1, true};
    const Decoded invalid{lead, 1, false};
    uint8_t length = 0;
    char32_t c = 0;
    uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        // E0h followed by less than A0h would be an overlong form of a character below 800h; EDh
        // followed by more than 9Fh would be a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        // F0h needs 90h or more to reach 10000h, and F4h allows no more than 8Fh, as Unicode ends
        // at 10FFFFh.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return invalid;
    }
    if (available < length) return invalid;
    for (uint8_t i = 1; i < length; ++i) {
        const uint8_t next = bytes[i];
        if (i == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return invalid;
        c = (c << 6) | (next & 0x3F);
    }
    return {cp437ByteOf(c), length, true};
}

// When fstat fails the size is 0, so a walk over the file is at its end at once.
uint64_t sizeOf(const HostFile& file) {
    struct stat status {};
    return ::fstat(file.descriptor(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// The file's bytes from `start`, a chunk at a time, with a whole sequence always in
// view until the end.
class ByteWalk {
  public:
    ByteWalk(const HostFile& file, uint64_t start, uint64_t end) : file_(file), at_(start), end_(end) {}

    bool atEnd() const { return at_ >= end_; }
    uint64_t offset() const { return at_; }

    // The file's bytes from `from` (an offset passed since the last refill) to here.
    std::string bytesFrom(uint64_t from) const {
        const std::size_t begin = static_cast<std::size_t>(from - chunkStart_);
        return std::string(reinterpret_cast<const char*>(chunk_.data()) + begin,
                           static_cast<std::size_t>(at_ - from));
    }

    Decoded next() {
        // Refills while fewer than four bytes are in view and the file has more, so that no
        // sequence is split between two chunks. The first call finds the chunk empty and fills it
        // here too.
        if (next_ + longestSequence > chunk_.size() && chunkStart_ + chunk_.size() < end_) refill();
        if (next_ >= chunk_.size()) {  // the file shrank: its end is here
            end_ = at_;
            return {0, 0, false};
        }
        const Decoded decoded = decode(chunk_.data() + next_, chunk_.size() - next_);
        next_ += decoded.length;
        at_ += decoded.length;
        return decoded;
    }

  private:
    void refill() {
        // The new chunk starts at the next character, so the character that next() is about to
        // return lies wholly in it, as bytesFrom needs.
        chunkStart_ = at_;
        next_ = 0;
        chunk_.resize(static_cast<std::size_t>(std::min<uint64_t>(chunkSize, end_ - at_)));
        // pread leaves the descriptor's own file position alone. An error counts as no bytes,
        // which next() treats as the end.
        const ssize_t got = ::pread(file_.descriptor(), chunk_.data(), chunk_.size(), static_cast<off_t>(at_));
        chunk_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }

    const HostFile& file_;
    uint64_t at_;
    uint64_t end_;
    std::vector<uint8_t> chunk_;
    uint64_t chunkStart_ = 0;
    std::size_t next_ = 0;
};

constexpr uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

uint8_t cp437ByteOf(char32_t character) {
    if (character < 0x80) return static_cast<uint8_t>(character);
    const auto found = bytesOfCharacters().find(character);
    return found == bytesOfCharacters().end() ? cp437StandIn : found->second;
}

// "A", CR, LF gives "A", LF and the ends 1, 1, 2: the dropped CR adds nothing to the text. An
// entry in `texts` wins even over a CR before an LF. A CR that is the last byte is kept, since no
// LF follows it in `bytes`. `ends` is appended to, not cleared.
std::string linuxTextOf(std::string_view bytes, std::vector<std::size_t>* ends,
                        const std::vector<std::string>* texts) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        const bool crBeforeLf = byte == carriageReturn && i + 1 < bytes.size() &&
                                static_cast<uint8_t>(bytes[i + 1]) == lineFeed;
        if (texts && i < texts->size() && !(*texts)[i].empty()) {
            text += (*texts)[i];
        } else if (byte < 0x80) {
            if (!crBeforeLf) text += static_cast<char>(byte);
        } else {
            text += cp437ToUtf8(byte);
        }
        if (ends) ends->push_back(text.size());
    }
    return text;
}

std::optional<Utf8FileView> Utf8FileView::of(const HostFile& file) {
    const uint64_t size = sizeOf(file);
    uint8_t start[sizeof byteOrderMark] = {};
    const bool marked = ::pread(file.descriptor(), start, sizeof start, 0) == sizeof start &&
                        std::equal(start, start + sizeof start, byteOrderMark);
    // The first checkpoint lies after the byte order mark, so DOS never reads the mark and
    // position 0 is the first real character.
    const uint64_t first = marked ? sizeof byteOrderMark : 0;
    const uint64_t judgedEnd = std::min(size, first + judgedBytes);
    ByteWalk walk(file, first, judgedEnd);
    bool beyondAscii = marked;
    while (!walk.atEnd()) {
        const uint64_t at = walk.offset();
        const Decoded decoded = walk.next();
        // A sequence cut by the end of the judged part is not held against the file.
        if (!decoded.valid && !(judgedEnd < size && judgedEnd - at < longestSequence)) return std::nullopt;
        // A tab counts because it reads as blanks. Plain ASCII without tabs would read the same
        // either way, so it gets no view.
        beyondAscii = beyondAscii || decoded.length > 1 || decoded.byte == tab;
    }
    if (!beyondAscii) return std::nullopt;
    return Utf8FileView(first);
}

namespace {

// How many DOS bytes a character of the file reads as, at `column` of its line.
uint32_t widthAt(uint8_t byte, uint32_t column) {
    // A tab at column 0 is 8 wide and one at column 5 is 3 wide; any other character is one DOS
    // byte.
    return byte == tab ? Utf8FileView::tabWidth - column % Utf8FileView::tabWidth : 1;
}

uint32_t columnAfter(uint8_t byte, uint32_t column) {
    return byte == lineFeed ? 0 : column + widthAt(byte, column);
}

}  // namespace

// Adds only points well past the last one, so the list stays sorted for the search in seek() and
// going over known ground adds nothing. The constructor's first entry makes back() valid.
void Utf8FileView::noteCheckpoint(const Point& point) {
    if (point.position >= checkpoints_.back().position + checkpointSpacing) checkpoints_.push_back(point);
}

Utf8FileView::Point Utf8FileView::seek(const HostFile& file, uint32_t position) {
    // Finds the first checkpoint beyond the position; the one before it is the start. There is
    // always one, as the first lies at position 0.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                        [](uint32_t wanted, const Point& point) { return wanted < point.position; });
    Point point = *(after - 1);
    ByteWalk walk(file, point.byte, sizeOf(file));
    while (!walk.atEnd()) {
        const Decoded decoded = walk.next();
        if (decoded.length == 0) break;
        const uint32_t width = widthAt(decoded.byte, point.column);
        // In "ab", tab, "c" the tab starts at position 2 and is 6 wide, so position 5 stops at the
        // tab's own start.
        if (position < point.position + width) break;  // the character holds the position
        point = Point{point.position + width, walk.offset(), columnAfter(decoded.byte, point.column)};
        noteCheckpoint(point);
    }
    return point;
}

uint16_t Utf8FileView::read(const HostFile& file, uint32_t position, void* buffer, uint16_t count,
                            std::vector<StandIn>* standIns) {
    Point point = seek(file, position);
    if (point.position > position) return 0;
    ByteWalk walk(file, point.byte, sizeOf(file));
    auto* out = static_cast<uint8_t*>(buffer);
    uint16_t got = 0;
    // A read may begin inside a tab: for position 5 of a tab that starts at 2, three blanks are
    // skipped and three are left.
    uint32_t skip = position - point.position;  // of the first character's DOS bytes
    while (got < count && !walk.atEnd()) {
        const uint64_t from = walk.offset();
        const Decoded decoded = walk.next();
        if (decoded.length == 0) break;
        const uint32_t width = widthAt(decoded.byte, point.column);
        if (standIns && decoded.length > 1 && decoded.byte == cp437StandIn)
            standIns->push_back(StandIn{got, walk.bytesFrom(from)});
        for (uint32_t i = skip; i < width && got < count; ++i) out[got++] = decoded.byte == tab ? blank : decoded.byte;
        skip = 0;
        // Moves past the whole character even when `count` cut a tab short, so a checkpoint always
        // marks the start of a character.
        point = Point{point.position + width, walk.offset(), columnAfter(decoded.byte, point.column)};
        noteCheckpoint(point);
    }
    return got;
}

// No character holds the largest position, so the seek runs to the end of the file, and the
// position there is the count of DOS bytes.
uint32_t Utf8FileView::characterCount(const HostFile& file) { return seek(file, UINT32_MAX).position; }

}  // namespace vpc
