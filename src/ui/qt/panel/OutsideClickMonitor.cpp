#include "ui/qt/panel/OutsideClickMonitor.h"

#include <QCursor>
#include <QSocketNotifier>

// After Qt: X11's macros (Bool, Status, None ...) would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace nuvrel::qt::panel {

struct OutsideClickMonitor::Connection {
    Display* display = nullptr;
    int opcode = 0;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

namespace {

// Buttons 4 to 7 are the wheel: scrolling elsewhere is not a click.
bool isClick(int button) {
    return button >= 1 && button <= 3;
}

}  // namespace

OutsideClickMonitor::OutsideClickMonitor(std::function<void(QPoint)> onPress)
    : connection_(std::make_unique<Connection>()), onPress_(std::move(onPress)) {
    Connection& c = *connection_;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) return;
    int event = 0, error = 0, major = 2, minor = 0;
    if (!XQueryExtension(c.display, "XInputExtension", &c.opcode, &event, &error) ||
        XIQueryVersion(c.display, &major, &minor) != Success) {
        XCloseDisplay(c.display);
        c.display = nullptr;
        return;
    }
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawButtonPress);
    // Master devices only: a slave device would report the same press a second time.
    XIEventMask eventMask{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    XISelectEvents(c.display, DefaultRootWindow(c.display), &eventMask, 1);
    XFlush(c.display);
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(c.display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

OutsideClickMonitor::~OutsideClickMonitor() {
    notifier_.reset();
}

bool OutsideClickMonitor::isActive() const {
    return connection_->display != nullptr;
}

void OutsideClickMonitor::readEvents() {
    Display* d = connection_->display;
    bool pressed = false;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != connection_->opcode) continue;
        if (!XGetEventData(d, cookie)) continue;
        if (cookie->evtype == XI_RawButtonPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            pressed = pressed || isClick(raw->detail);
        }
        XFreeEventData(d, cookie);
    }
    // The handler may end this monitor (it closes the panel): nothing may follow it.
    if (pressed && onPress_) {
        auto onPress = onPress_;
        onPress(QCursor::pos());
    }
}

}  // namespace nuvrel::qt::panel
