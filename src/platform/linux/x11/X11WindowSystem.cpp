#include "platform/linux/x11/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>

#include "core/Log.h"
#include "platform/linux/x11/Monitors.h"
#include "platform/linux/x11/XErrorTrap.h"
#include "platform/linux/x11/XWindowProperties.h"

namespace nuvrel::x11 {

std::unique_ptr<X11WindowSystem> X11WindowSystem::open(std::string& error) {
    auto x = XConnection::open(error);
    if (!x) return nullptr;
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(x)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<XConnection> x)
    : x_(std::move(x)), grabber_(*x_) {}

X11WindowSystem::~X11WindowSystem() {
    // The watcher's thread uses this object; it ends before anything else goes.
    watcher_.reset();
}

std::optional<std::vector<WindowInfo>> X11WindowSystem::onScreenWindows() {
    std::lock_guard lock(mutex_);
    std::vector<WindowInfo> out;
    for (Window w : clientWindowsFrontToBack(*x_)) {
        auto bounds = clientBounds(*x_, w);
        if (!bounds) continue;  // closed or unmapped since the list was read
        out.push_back(
            {windowPid(*x_, w), bounds, static_cast<std::uint32_t>(w), readWindowTitle(*x_, w)});
    }
    return out;
}

std::vector<WindowInfo> X11WindowSystem::popupWindows(std::int64_t pid) {
    std::lock_guard lock(mutex_);
    Display* d = x_->display();
    XErrorTrap trap(d);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<WindowInfo> out;
    if (!XQueryTree(d, x_->root(), &root, &parent, &children, &count)) return out;
    // Children come bottom to top.
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || !a.override_redirect ||
            a.map_state != IsViewable || a.width <= 1 || a.height <= 1)
            continue;
        if (windowPid(*x_, children[i]) != pid) continue;
        out.push_back({pid, Rect{double(a.x), double(a.y), double(a.width), double(a.height)},
                       static_cast<std::uint32_t>(children[i]), std::nullopt});
    }
    if (children) XFree(children);
    return out;
}

ImageRef X11WindowSystem::grabLocked(const Rect& area) {
    XWindowAttributes root{};
    {
        XErrorTrap trap(x_->display());
        if (!XGetWindowAttributes(x_->display(), x_->root(), &root)) return nullptr;
    }
    // Only what lies on the root can be read; a window partly off-screen gives its visible part.
    const int x0 = std::max(0, static_cast<int>(std::lround(area.minX())));
    const int y0 = std::max(0, static_cast<int>(std::lround(area.minY())));
    const int x1 = std::min(root.width, static_cast<int>(std::lround(area.maxX())));
    const int y1 = std::min(root.height, static_cast<int>(std::lround(area.maxY())));
    if (x1 <= x0 || y1 <= y0) return nullptr;
    if (excluded_.empty()) return grabber_.grab(x0, y0, x1 - x0, y1 - y0);
    return grabAsideLocked(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// The window of `window`'s line that is a child of the root: the window manager's frame of a
// managed window, the window itself otherwise. None when the window is gone.
Window topLevelOf(Display* d, Window window) {
    for (Window w = window;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return None;
        if (children) XFree(children);
        if (parent == root || parent == None) return w;
        w = parent;
    }
}

// A top-level window's bounding shape as it was before it was emptied for a grab.
struct SavedShape {
    Window window = None;
    bool shaped = false;  // false: the plain rectangle, restored by clearing the shape
    XRectangle* rectangles = nullptr;
    int count = 0;
    int ordering = Unsorted;
};

}  // namespace

ImageRef X11WindowSystem::grabAsideLocked(int x, int y, int width, int height) {
    Display* d = x_->display();
    std::vector<Window> unmapped;
    std::vector<SavedShape> emptied;
    unmapped.reserve(excluded_.size());
    // Whatever happens during the grab, our windows come back and the server is released: a
    // server left grabbed would freeze the whole desktop.
    struct Restore {
        Display* d;
        const std::vector<Window>& windows;
        std::vector<SavedShape>& shapes;
        ~Restore() {
            XErrorTrap trap(d);
            // Mapping does not restack: each window comes back at its place in the order.
            for (Window w : windows) XMapWindow(d, w);
            for (SavedShape& s : shapes) {
                if (s.shaped) {
                    XShapeCombineRectangles(d, s.window, ShapeBounding, 0, 0, s.rectangles, s.count,
                                            ShapeSet, s.ordering);
                } else {
                    XShapeCombineMask(d, s.window, ShapeBounding, 0, 0, None, ShapeSet);
                }
                if (s.rectangles) XFree(s.rectangles);
            }
            XUngrabServer(d);
            trap.sync();
        }
    };
    XGrabServer(d);
    Restore restore{d, unmapped, emptied};
    {
        XErrorTrap trap(d);
        for (Window w : excluded_) {
            XWindowAttributes attributes{};
            // A window that is already off screen (or gone) stays as it is.
            if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable)
                continue;
            if (attributes.override_redirect) {
                XUnmapWindow(d, w);
                unmapped.push_back(w);
                continue;
            }
            // The window manager would forget a managed window unmapped behind its back (and
            // place, stack and focus it anew when it comes back): its top-level window, frame
            // and all, takes an empty shape instead, which the manager never sees.
            if (!shapeAvailable_) continue;
            const Window top = topLevelOf(d, w);
            if (top == None) continue;
            SavedShape saved{top};
            int bx = 0, by = 0, cx = 0, cy = 0, clipShaped = 0;
            unsigned bw = 0, bh = 0, cw = 0, ch = 0;
            int boundingShaped = 0;
            if (!XShapeQueryExtents(d, top, &boundingShaped, &bx, &by, &bw, &bh, &clipShaped, &cx,
                                    &cy, &cw, &ch))
                continue;
            saved.shaped = boundingShaped != 0;
            if (saved.shaped) {
                saved.rectangles =
                    XShapeGetRectangles(d, top, ShapeBounding, &saved.count, &saved.ordering);
            }
            XShapeCombineRectangles(d, top, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            emptied.push_back(saved);
        }
        trap.sync();
    }
    return grabber_.grab(x, y, width, height);
}

void X11WindowSystem::excludeFromCaptures(std::uint32_t windowId, bool excluded) {
    std::lock_guard lock(mutex_);
    const auto window = static_cast<unsigned long>(windowId);
    auto at = std::find(excluded_.begin(), excluded_.end(), window);
    if (excluded && at == excluded_.end()) excluded_.push_back(window);
    if (!excluded && at != excluded_.end()) excluded_.erase(at);
    if (excluded) keepContentsLocked();
}

void X11WindowSystem::keepContentsLocked() {
    if (contentsKept_) return;
    contentsKept_ = true;  // once: the redirection lasts as long as this connection
    Display* d = x_->display();
    int shapeEvent = 0, shapeError = 0;
    shapeAvailable_ = XShapeQueryExtension(d, &shapeEvent, &shapeError);
    if (!shapeAvailable_)
        nvLog(LogLevel::warning, LogCategory::platform,
              "Shape is missing: captures may show our panel");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XCompositeQueryExtension(d, &event, &error) ||
        !XCompositeQueryVersion(d, &major, &minor) || (major == 0 && minor < 2)) {
        nvLog(LogLevel::warning, LogCategory::platform,
              "Composite is missing: captures may show stale pixels below our windows");
        return;
    }
    // Windows keep their pixels off screen, so unmapping ours reveals them unchanged. The
    // windows repaint once now, long before the first capture; a running compositor has
    // redirected them already and this adds nothing.
    XErrorTrap trap(d);
    XCompositeRedirectSubwindows(d, x_->root(), CompositeRedirectAutomatic);
    if (trap.sync())
        nvLog(LogLevel::warning, LogCategory::platform,
              "Top-level windows cannot be redirected for captures");
}

ImageRef X11WindowSystem::windowImage(std::uint32_t windowId, const Rect& bounds) {
    std::lock_guard lock(mutex_);
    // Without a compositor the window's own contents are not kept off-screen: the picture is
    // what the root shows inside the window's bounds, and nothing once the window is gone.
    if (!clientBounds(*x_, static_cast<Window>(windowId))) return nullptr;
    return grabLocked(bounds);
}

ImageRef X11WindowSystem::mainDisplayImage() {
    std::lock_guard lock(mutex_);
    return grabLocked(primaryLocked());
}

std::optional<Size> X11WindowSystem::mainDisplaySize() {
    std::lock_guard lock(mutex_);
    Rect primary = primaryLocked();
    if (primary.width <= 0 || primary.height <= 0) return std::nullopt;
    return primary.size();
}

std::optional<double> X11WindowSystem::primaryScreenScale() {
    std::lock_guard lock(mutex_);
    return scaleLocked();
}

std::vector<ScreenInfo> X11WindowSystem::screens() {
    std::lock_guard lock(mutex_);
    auto monitors = monitorsLocked();
    std::optional<Rect> workArea;
    if (liveWindowManager(*x_)) {
        auto area = readLongs(*x_, x_->root(), "_NET_WORKAREA", XA_CARDINAL, 4);
        if (area.size() == 4) {
            workArea = Rect{double(long(area[0])), double(long(area[1])), double(area[2]),
                            double(area[3])};
        }
    }
    return screensFromMonitors(std::move(monitors), workArea, scaleLocked());
}

Point X11WindowSystem::pointerLocation() {
    std::lock_guard lock(mutex_);
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XErrorTrap trap(x_->display());
    XQueryPointer(x_->display(), x_->root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    return {double(rx), double(ry)};
}

std::vector<MonitorRect> X11WindowSystem::monitorsLocked() {
    auto now = std::chrono::steady_clock::now();
    if (!monitors_.empty() && now - monitorsRead_ < std::chrono::seconds(1)) return monitors_;
    monitors_ = readMonitors(*x_);
    monitorsRead_ = now;
    return monitors_;
}

Subscription X11WindowSystem::observeScreenParametersChanged(MainQueue& queue,
                                                             std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    if (!watcher_) {
        std::string error;
        watcher_ = RootWatcher::start(
            RootWatcher::Kind::screenLayout,
            [this] {
                {
                    // The next read sees the new layout at once, not after the cache expires.
                    std::lock_guard lock(mutex_);
                    monitors_.clear();
                }
                screensChanged_.notify();
            },
            error);
        if (!watcher_)
            nvLog(LogLevel::warning, LogCategory::platform, "Screen changes cannot be observed: %s",
                  error.c_str());
    }
    return screensChanged_.subscribe(queue, std::move(handler));
}

Rect X11WindowSystem::primaryLocked() {
    auto monitors = monitorsLocked();
    for (const auto& m : monitors) {
        if (m.primary) return m.bounds;
    }
    return monitors.front().bounds;
}

double X11WindowSystem::scaleLocked() {
    // X coordinates are device pixels; the desktop announces a larger scale through Xft.dpi.
    double scale = 1.0;
    if (char* resources = XResourceManagerString(x_->display())) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                double dpi = std::atof(value.addr);
                if (dpi >= 96) scale = std::round(dpi / 96.0 * 4) / 4;
            }
            XrmDestroyDatabase(db);
        }
    }
    return scale;
}

}  // namespace nuvrel::x11
