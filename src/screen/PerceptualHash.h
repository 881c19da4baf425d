#pragma once
// A difference hash: a screenshot condensed into 64 bits, so that the act loop can tell whether
// an action changed the screen.

#include <cstdint>
#include <optional>

#include "core/records/Image.h"
#include "screen/ImageCodec.h"

namespace nuvrel {

class PerceptualHash {
  public:
    PerceptualHash() = delete;

    static constexpr int gridWidth = 9;
    static constexpr int gridHeight = 8;
    // Screens differ when more bits than this differ.
    static constexpr int changedBitThreshold = 5;

    // The fingerprint of JPEG (or PNG) bytes; absent when they cannot be decoded.
    static std::optional<std::uint64_t> dhash(const Bytes& data);
    // The fingerprint of a decoded grey picture: reduced to 9 x 8 by area averaging, then one bit
    // per horizontal neighbour pair, 1 when the right pixel is strictly darker. Row 0 (the top)
    // comes first, so its first pair lands in the most significant bit. Absent for an empty
    // picture.
    static std::optional<std::uint64_t> dhash(const GreyImage& image);

    static int differingBits(std::uint64_t a, std::uint64_t b);
    // A missing fingerprint always counts as a change, so a failed hash never makes a screen
    // look static.
    static bool screenChanged(std::optional<std::uint64_t> before,
                              std::optional<std::uint64_t> after);
};

}  // namespace nuvrel
