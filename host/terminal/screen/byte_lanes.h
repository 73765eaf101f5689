// Sixteen bytes of the child's output at a time, in the compiler's vectors (SSE2 or NEON
// where there are such): a flood is read a vector at a time, the bytes of a kind found as
// the lanes a comparison sets.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

using ByteLanes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t laneCount = sizeof(ByteLanes);

inline ByteLanes lanesAt(const unsigned char* bytes) {
    ByteLanes lanes;
    std::memcpy(&lanes, bytes, laneCount);
    return lanes;
}

// The lanes of a comparison (each 0 or all ones) as two words, the first byte lowest.
struct LaneHalves {
    uint64_t first, second;

    template <class Lanes>
    static LaneHalves of(Lanes lanes) {
        LaneHalves halves;
        std::memcpy(&halves, &lanes, sizeof halves);
        if constexpr (std::endian::native == std::endian::big) {
            halves.first = __builtin_bswap64(halves.first);
            halves.second = __builtin_bswap64(halves.second);
        }
        return halves;
    }
    bool none() const { return (first | second) == 0; }
    // The first lane set; laneCount when none is.
    std::size_t firstSet() const {
        if (first != 0) return static_cast<std::size_t>(std::countr_zero(first)) / 8;
        if (second != 0) return 8 + static_cast<std::size_t>(std::countr_zero(second)) / 8;
        return laneCount;
    }
    // How many of the lanes before `end` are set.
    int setBefore(std::size_t end) const {
        const auto count = [](uint64_t half) {
            constexpr uint64_t ones = 0x0101010101010101;
            return static_cast<int>(((half & ones) * ones) >> 56);
        };
        const auto below = [](std::size_t lanes) { return lanes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * lanes)) - 1; };
        return count(first & below(end)) + (end > 8 ? count(second & below(end - 8)) : 0);
    }
};

}  // namespace host
