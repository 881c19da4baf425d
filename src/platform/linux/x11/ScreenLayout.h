#pragma once
// Monitors in root coordinates (top-left of the root window, y down) as the ports' screens:
// the same coordinates, the primary monitor first, each visible frame trimmed by the work area.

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

}  // namespace nuvrel::x11
