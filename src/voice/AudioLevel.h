#pragma once
// The loudness shown by the companion's listening animation.

#include <cstddef>

namespace nuvrel {

// Root mean square of the samples (0 for none).
double rmsLevel(const float* samples, std::size_t frames);

// The published level: RMS × 5, capped at 1.
double audioPowerLevel(const float* samples, std::size_t frames);

}  // namespace nuvrel
