#include "screen/PerceptualHash.h"

#include <bit>

#include "screen/AreaAverage.h"

namespace nuvrel {

std::optional<std::uint64_t> PerceptualHash::dhash(const Bytes& data) {
    auto grey = ImageCodec::decodeGrey(data);
    if (!grey) return std::nullopt;
    return dhash(*grey);
}

std::optional<std::uint64_t> PerceptualHash::dhash(const GreyImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height) {
        return std::nullopt;
    }
    const auto grid = areaAverage(image, gridWidth, gridHeight);
    std::uint64_t hash = 0;
    for (int y = 0; y < gridHeight; ++y) {
        for (int x = 0; x < gridWidth - 1; ++x) {
            hash = (hash << 1) | (grid.at(x + 1, y) < grid.at(x, y) ? 1u : 0u);
        }
    }
    return hash;
}

int PerceptualHash::differingBits(std::uint64_t a, std::uint64_t b) {
    return std::popcount(a ^ b);
}

bool PerceptualHash::screenChanged(std::optional<std::uint64_t> before,
                                   std::optional<std::uint64_t> after) {
    if (!before || !after) return true;
    return differingBits(*before, *after) > changedBitThreshold;
}

}  // namespace nuvrel
