#include "platform/linux/wayland/ScreencopyPixels.h"

#include <algorithm>
#include <cmath>

namespace nuvrel::sway {

bool readableShmFormat(std::uint32_t format) {
    return format == ShmFormat::argb8888 || format == ShmFormat::xrgb8888 ||
           format == ShmFormat::abgr8888 || format == ShmFormat::xbgr8888;
}

ImageRef imageFromShm(std::uint32_t format, int width, int height, int stride,
                      std::span<const std::uint8_t> bytes, bool yInverted) {
    if (!readableShmFormat(format) || width <= 0 || height <= 0 || stride < width * 4)
        return nullptr;
    if (bytes.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height))
        return nullptr;
    // Little-endian words: the xRGB formats lie in memory as B, G, R, x; the xBGR ones as R, G,
    // B, x.
    const bool bgr = format == ShmFormat::argb8888 || format == ShmFormat::xrgb8888;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src =
            bytes.data() + static_cast<std::size_t>(yInverted ? height - 1 - y : y) * stride;
        std::uint8_t* dst = image->rgba.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = bgr ? src[2] : src[0];
            dst[1] = src[1];
            dst[2] = bgr ? src[0] : src[2];
            dst[3] = 255;
        }
    }
    return image;
}

std::optional<RegionOnOutput> regionOnOutput(const std::vector<OutputArea>& outputs,
                                             const Rect& region) {
    const Point middle = region.center();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Rect& o = outputs[i].logical;
        // Half-open, so a middle on the border between two outputs picks one of them.
        if (middle.x < o.x || middle.x >= o.maxX() || middle.y < o.y || middle.y >= o.maxY())
            continue;
        const double left = std::floor(std::max(region.x, o.x));
        const double top = std::floor(std::max(region.y, o.y));
        const double right = std::ceil(std::min(region.maxX(), o.maxX()));
        const double bottom = std::ceil(std::min(region.maxY(), o.maxY()));
        if (right <= left || bottom <= top) return std::nullopt;
        return RegionOnOutput{i, {left - o.x, top - o.y, right - left, bottom - top}};
    }
    return std::nullopt;
}

}  // namespace nuvrel::sway
