// The local date and time, to the hundredth of a second, for DOS's clock and the BIOS tick.
#pragma once

#include <chrono>
#include <ctime>

namespace host {

inline std::tm localNow(long& hundredths) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    hundredths = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

}  // namespace host
