#include "platform/linux/x11/RootWatcher.h"

#include <X11/extensions/Xrandr.h>

#include <sstream>

#include "platform/linux/x11/Monitors.h"
#include "platform/linux/x11/XErrorTrap.h"
#include "platform/linux/x11/XWindowProperties.h"

namespace nuvrel::x11 {

std::unique_ptr<RootWatcher> RootWatcher::start(Kind kind, std::function<void()> onChange,
                                                std::string& error) {
    auto x = XConnection::open(error);
    if (!x) return nullptr;
    std::unique_ptr<RootWatcher> watcher(new RootWatcher(kind, *x, std::move(onChange)));
    watcher->thread_ = XEventThread::start(
        std::move(x), [w = watcher.get()](XConnection& c) { w->drain(c); }, error);
    if (!watcher->thread_) return nullptr;
    return watcher;
}

RootWatcher::RootWatcher(Kind kind, XConnection& x, std::function<void()> onChange)
    : kind_(kind), onChange_(std::move(onChange)) {
    Display* d = x.display();
    XErrorTrap trap(d);
    if (kind_ == Kind::activeApplication) {
        XSelectInput(d, x.root(), PropertyChangeMask);
    } else {
        XSelectInput(d, x.root(), StructureNotifyMask);
        int errorBase = 0;
        if (XRRQueryExtension(d, &randrEventBase_, &errorBase)) {
            XRRSelectInput(
                d, x.root(),
                RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        } else {
            randrEventBase_ = -1;
        }
    }
    trap.sync();
    // Read before start() returns, not when the thread gets going: a change made right after
    // subscribing would otherwise already be in this first reading and never be reported.
    last_ = observe(x);
}

std::string RootWatcher::observe(XConnection& x) {
    std::ostringstream out;
    if (kind_ == Kind::activeApplication) {
        // The owning process names the application; a window without _NET_WM_PID stands for
        // itself. No active window (or no window manager) is a state of its own.
        auto active = activeWindow(x);
        if (!active) return "none";
        const auto pid = windowPid(x, *active);
        if (pid > 0) {
            out << "pid " << pid;
        } else {
            out << "window " << *active;
        }
        return out.str();
    }
    // The frames as the window-system port reports them: a monitor list that changes only in
    // ways the port does not show (a name, the primary flag of the only monitor) is no change.
    for (const auto& screen : screensFromMonitors(readMonitors(x), std::nullopt, 1.0)) {
        const Rect& f = screen.frame;
        out << f.x << ',' << f.y << ',' << f.width << ',' << f.height << ';';
    }
    return out.str();
}

void RootWatcher::drain(XConnection& x) {
    Display* d = x.display();
    const Atom activeAtom = x.atom("_NET_ACTIVE_WINDOW");
    const Atom wmCheckAtom = x.atom("_NET_SUPPORTING_WM_CHECK");
    // Reading the value may queue more events: go on until a pass finds nothing relevant.
    for (;;) {
        bool relevant = false;
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (kind_ == Kind::activeApplication) {
                // A window manager that starts or exits changes which window counts as active.
                relevant = relevant ||
                           (ev.type == PropertyNotify &&
                            (ev.xproperty.atom == activeAtom || ev.xproperty.atom == wmCheckAtom));
                continue;
            }
            if (randrEventBase_ >= 0 && (ev.type == randrEventBase_ + RRScreenChangeNotify ||
                                         ev.type == randrEventBase_ + RRNotify)) {
                XRRUpdateConfiguration(&ev);
                relevant = true;
            } else if (ev.type == ConfigureNotify && ev.xconfigure.window == x.root()) {
                XRRUpdateConfiguration(&ev);
                relevant = true;
            }
        }
        if (!relevant) return;
        std::string now = observe(x);
        if (now != last_) {
            last_ = std::move(now);
            onChange_();
        }
    }
}

}  // namespace nuvrel::x11
