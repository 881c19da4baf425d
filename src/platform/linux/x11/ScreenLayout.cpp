#include "platform/linux/x11/ScreenLayout.h"

#include <algorithm>

namespace nuvrel::x11 {
namespace {

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
    double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<ScreenInfo> screensFromMonitors(std::vector<MonitorRect> monitors,
                                            std::optional<Rect> workArea, double scale) {
    std::vector<ScreenInfo> out;
    if (monitors.empty()) return out;
    auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](auto& m) { return m.primary; });
    if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
    for (const auto& m : monitors) {
        Rect visible = m.bounds;
        if (workArea) {
            if (auto trimmed = intersect(m.bounds, *workArea)) visible = *trimmed;
        }
        out.push_back({m.bounds, visible, scale});
    }
    return out;
}

}  // namespace nuvrel::x11
