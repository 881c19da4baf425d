#include "voice/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace nuvrel {

double rmsLevel(const float* samples, std::size_t frames) {
    if (samples == nullptr || frames == 0) return 0.0;
    double sumOfSquares = 0.0;
    for (std::size_t i = 0; i < frames; ++i) sumOfSquares += double(samples[i]) * samples[i];
    return std::sqrt(sumOfSquares / double(std::max<std::size_t>(frames, 1)));
}

double audioPowerLevel(const float* samples, std::size_t frames) {
    return std::min(rmsLevel(samples, frames) * 5.0, 1.0);
}

}  // namespace nuvrel
