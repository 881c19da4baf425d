#include "platform/linux/x11/X11PointerPresses.h"

#include <X11/extensions/XInput2.h>

#include <atomic>
#include <string>

#include "platform/linux/x11/XErrorTrap.h"
#include "platform/linux/x11/XEventThread.h"

namespace nuvrel::x11 {

namespace {

// Buttons 4 to 7 are the wheel: scrolling elsewhere is not a click.
bool isClick(int button) {
    return button >= 1 && button <= 3;
}

}  // namespace

std::optional<Subscription> X11PointerPresses::watchPresses(MainQueue& queue,
                                                            std::function<void()> onPress) {
    struct Shared {
        std::function<void()> handler;
        std::atomic<bool> live{true};
    };
    std::string error;
    auto x = XConnection::open(error);
    if (!x) return std::nullopt;
    Display* d = x->display();
    int opcode = 0, event = 0, errorBase = 0, major = 2, minor = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &errorBase) ||
        XIQueryVersion(d, &major, &minor) != Success) {
        return std::nullopt;
    }
    {
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawButtonPress);
        // Master devices only: a slave device would report the same press a second time.
        XIEventMask eventMask{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
        XErrorTrap trap(d);
        XISelectEvents(d, x->root(), &eventMask, 1);
        trap.sync();
    }
    auto shared = std::make_shared<Shared>();
    shared->handler = std::move(onPress);
    auto thread = XEventThread::start(
        std::move(x),
        [&queue, shared, opcode](XConnection& c) {
            Display* display = c.display();
            bool pressed = false;
            while (XPending(display) > 0) {
                XEvent ev;
                XNextEvent(display, &ev);
                XGenericEventCookie* cookie = &ev.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != opcode) continue;
                if (!XGetEventData(display, cookie)) continue;
                if (cookie->evtype == XI_RawButtonPress) {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                    pressed = pressed || isClick(raw->detail);
                }
                XFreeEventData(display, cookie);
            }
            if (!pressed) return;
            queue.post([shared] {
                // The handler may end the watch: nothing may follow it.
                if (shared->live) shared->handler();
            });
        },
        error);
    if (!thread) return std::nullopt;
    return Subscription([shared, watcher = std::shared_ptr<XEventThread>(std::move(thread))] {
        shared->live = false;
    });
}

}  // namespace nuvrel::x11
