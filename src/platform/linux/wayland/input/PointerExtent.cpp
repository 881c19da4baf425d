#include "platform/linux/wayland/input/PointerExtent.h"

#include <algorithm>
#include <cmath>

namespace nuvrel::wl {

std::optional<AbsolutePosition> absolutePosition(const std::vector<ScreenInfo>& screens, Point at) {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto& s : screens) {
        if (s.frame.width <= 0 || s.frame.height <= 0) continue;
        if (!any) {
            minX = s.frame.x, minY = s.frame.y, maxX = s.frame.maxX(), maxY = s.frame.maxY();
            any = true;
            continue;
        }
        minX = std::min(minX, s.frame.x);
        minY = std::min(minY, s.frame.y);
        maxX = std::max(maxX, s.frame.maxX());
        maxY = std::max(maxY, s.frame.maxY());
    }
    if (!any) return std::nullopt;
    const auto width = static_cast<std::uint32_t>(std::lround(maxX - minX));
    const auto height = static_cast<std::uint32_t>(std::lround(maxY - minY));
    if (width == 0 || height == 0) return std::nullopt;
    auto offset = [](double v, double origin, std::uint32_t extent) {
        const double d = std::clamp(std::floor(v - origin), 0.0, static_cast<double>(extent - 1));
        return static_cast<std::uint32_t>(d);
    };
    return AbsolutePosition{offset(at.x, minX, width), offset(at.y, minY, height), width, height};
}

}  // namespace nuvrel::wl
