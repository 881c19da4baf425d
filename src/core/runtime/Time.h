#pragma once

#include <chrono>

namespace nuvrel {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;

inline Duration fromSeconds(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

inline double toSeconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace nuvrel
