#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace nuvrel {

using Bytes = std::vector<std::uint8_t>;

// A decoded bitmap: 8-bit RGBA, rows top to bottom, no padding (stride = width * 4).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// Screenshots are large; records share them read-only.
using ImageRef = std::shared_ptr<const Image>;

}  // namespace nuvrel
