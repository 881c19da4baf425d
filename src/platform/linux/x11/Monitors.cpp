#include "platform/linux/x11/Monitors.h"

#include <X11/extensions/Xrandr.h>

#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel::x11 {

std::vector<MonitorRect> readMonitors(XConnection& x) {
    std::vector<MonitorRect> out;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(x.display(), &eventBase, &errorBase)) {
        XErrorTrap trap(x.display());
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(x.display(), x.root(), True, &count);
        for (int i = 0; monitors && i < count; ++i) {
            const auto& m = monitors[i];
            out.push_back(
                {{double(m.x), double(m.y), double(m.width), double(m.height)}, m.primary != 0});
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    if (out.empty()) {
        // No RandR (or no monitor configured): the root is the one screen. Its size is asked
        // of the server, since the connection's setup data keeps the size it had at connect.
        XWindowAttributes root{};
        XErrorTrap trap(x.display());
        if (XGetWindowAttributes(x.display(), x.root(), &root)) {
            out.push_back({{0, 0, double(root.width), double(root.height)}, true});
        } else {
            Screen* s = DefaultScreenOfDisplay(x.display());
            out.push_back({{0, 0, double(WidthOfScreen(s)), double(HeightOfScreen(s))}, true});
        }
    }
    return out;
}

}  // namespace nuvrel::x11
