#include "platform/linux/x11/RootWatcher.h"

#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>

#include "platform/linux/x11/Monitors.h"
#include "platform/linux/x11/XErrorTrap.h"
#include "platform/linux/x11/XWindowProperties.h"

namespace nuvrel::x11 {

std::unique_ptr<RootWatcher> RootWatcher::start(Kind kind, std::function<void()> onChange,
                                                std::string& error) {
    auto x = XConnection::open(error);
    if (!x) return nullptr;
    std::unique_ptr<RootWatcher> watcher(new RootWatcher(kind, std::move(x), std::move(onChange)));
    if (pipe2(watcher->wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create the watcher's wake-up pipe";
        return nullptr;
    }
    watcher->thread_ = std::thread([w = watcher.get()] { w->run(); });
    return watcher;
}

RootWatcher::RootWatcher(Kind kind, std::unique_ptr<XConnection> x, std::function<void()> onChange)
    : kind_(kind), x_(std::move(x)), onChange_(std::move(onChange)) {
    Display* d = x_->display();
    XErrorTrap trap(d);
    if (kind_ == Kind::activeApplication) {
        XSelectInput(d, x_->root(), PropertyChangeMask);
    } else {
        XSelectInput(d, x_->root(), StructureNotifyMask);
        int errorBase = 0;
        if (XRRQueryExtension(d, &randrEventBase_, &errorBase)) {
            XRRSelectInput(
                d, x_->root(),
                RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        } else {
            randrEventBase_ = -1;
        }
    }
    trap.sync();
    // Read before start() returns, not when the thread gets going: a change made right after
    // subscribing would otherwise already be in this first reading and never be reported.
    last_ = observe();
}

RootWatcher::~RootWatcher() {
    if (thread_.joinable()) {
        stop_ = true;
        char byte = 1;
        [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wakePipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

std::string RootWatcher::observe() {
    std::ostringstream out;
    if (kind_ == Kind::activeApplication) {
        // The owning process names the application; a window without _NET_WM_PID stands for
        // itself. No active window (or no window manager) is a state of its own.
        auto active = activeWindow(*x_);
        if (!active) return "none";
        const auto pid = windowPid(*x_, *active);
        if (pid > 0) {
            out << "pid " << pid;
        } else {
            out << "window " << *active;
        }
        return out.str();
    }
    // The frames as the window-system port reports them: a monitor list that changes only in
    // ways the port does not show (a name, the primary flag of the only monitor) is no change.
    for (const auto& screen : screensFromMonitors(readMonitors(*x_), std::nullopt, 1.0)) {
        const Rect& f = screen.frame;
        out << f.x << ',' << f.y << ',' << f.width << ',' << f.height << ';';
    }
    return out.str();
}

void RootWatcher::run() {
    Display* d = x_->display();
    const int fd = ConnectionNumber(d);
    const Atom activeAtom = x_->atom("_NET_ACTIVE_WINDOW");
    const Atom wmCheckAtom = x_->atom("_NET_SUPPORTING_WM_CHECK");
    while (!stop_) {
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
            } else if (ev.type == ConfigureNotify && ev.xconfigure.window == x_->root()) {
                XRRUpdateConfiguration(&ev);
                relevant = true;
            }
        }
        if (relevant) {
            std::string now = observe();
            if (now != last_) {
                last_ = std::move(now);
                onChange_();
            }
            continue;  // reading may have queued more events
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
            char buf[64];
            while (read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        }
    }
}

}  // namespace nuvrel::x11
