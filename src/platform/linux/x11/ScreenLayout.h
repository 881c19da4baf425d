#pragma once
// Monitors in root coordinates (top-left, y down) turned into the ports' screen coordinates:
// origin at the bottom-left of the primary monitor, y up.

#include <optional>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/WindowSystemPort.h"

namespace nuvrel::x11 {

struct MonitorRect {
    Rect bounds;  // root coordinates
    bool primary = false;
};

// The primary monitor comes first (the first one listed when none is marked primary).
// `workArea` (root coordinates, _NET_WORKAREA) trims each visible frame.
std::vector<ScreenInfo> screensFromMonitors(std::vector<MonitorRect> monitors,
                                            std::optional<Rect> workArea, double scale);

// A root-coordinate point in screen coordinates, given the primary monitor's bounds.
Point rootToScreenPoint(Point root, const Rect& primary);

}  // namespace nuvrel::x11
