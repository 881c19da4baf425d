#include "platform/linux/x11/X11WindowStacking.h"

#include <atomic>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/linux/x11/XErrorTrap.h"
#include "platform/linux/x11/XEventThread.h"

namespace nuvrel::x11 {

std::unique_ptr<X11WindowStacking> X11WindowStacking::open(std::string& error) {
    auto x = XConnection::open(error);
    if (!x) return nullptr;
    return std::unique_ptr<X11WindowStacking>(new X11WindowStacking(std::move(x)));
}

bool X11WindowStacking::compositorRunning() {
    std::lock_guard lock(mutex_);
    Display* d = x_->display();
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    XErrorTrap trap(d);
    return XGetSelectionOwner(d, x_->atom(selection.c_str())) != None;
}

Subscription X11WindowStacking::observeRestacking(MainQueue& queue,
                                                  std::function<void(std::uint32_t)> onRestack) {
    struct Shared {
        std::function<void(std::uint32_t)> handler;
        std::atomic<bool> live{true};
    };
    std::string error;
    auto x = XConnection::open(error);
    if (!x) {
        nvLog(LogLevel::warning, LogCategory::platform, "Window stacking cannot be observed: %s",
              error.c_str());
        return {};
    }
    {
        // Another client's selection on the root is its own: this one adds the children's map
        // and stacking events without touching what the toolkit selected.
        XErrorTrap trap(x->display());
        XSelectInput(x->display(), x->root(), SubstructureNotifyMask);
        trap.sync();
    }
    auto shared = std::make_shared<Shared>();
    shared->handler = std::move(onRestack);
    auto thread = XEventThread::start(
        std::move(x),
        [&queue, shared](XConnection& c) {
            std::vector<std::uint32_t> windows;
            Display* d = c.display();
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == MapNotify) {
                    windows.push_back(std::uint32_t(event.xmap.window));
                } else if (event.type == ConfigureNotify &&
                           event.xconfigure.event != event.xconfigure.window) {
                    // Reported to the root: a top-level window changed place or stacking.
                    windows.push_back(std::uint32_t(event.xconfigure.window));
                }
            }
            if (windows.empty()) return;
            queue.post([shared, windows = std::move(windows)] {
                for (std::uint32_t window : windows) {
                    if (!shared->live) return;
                    shared->handler(window);
                }
            });
        },
        error);
    if (!thread) {
        nvLog(LogLevel::warning, LogCategory::platform, "Window stacking cannot be observed: %s",
              error.c_str());
        return {};
    }
    return Subscription([shared, watcher = std::shared_ptr<XEventThread>(std::move(thread))] {
        shared->live = false;
    });
}

}  // namespace nuvrel::x11
