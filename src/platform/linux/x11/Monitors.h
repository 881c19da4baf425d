#pragma once
// The monitors as XRandR reports them (root coordinates), or the root as the one monitor when
// RandR knows none.

#include <vector>

#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

std::vector<MonitorRect> readMonitors(XConnection& x);

}  // namespace nuvrel::x11
