#include "platform/linux/x11/XInputEventTap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "core/Log.h"
#include "platform/EventPosterPort.h"
#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel::x11 {
namespace {

// The modifier mask (Mod1..Mod5) that a keysym's key sets; 0 when none.
unsigned maskOfKeysym(Display* d, KeySym sym) {
    KeyCode kc = XKeysymToKeycode(d, sym);
    if (!kc) return 0;
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return 0;
    for (int mod = 0; mod < 8; ++mod) {
        for (int j = 0; j < map->max_keypermod; ++j) {
            if (map->modifiermap[mod * map->max_keypermod + j] == kc) mask = 1u << mod;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

XInputEventTap::XInputEventTap(MainQueue& queue, std::shared_ptr<PostedKeys> ours)
    : queue_(queue), ours_(std::move(ours)) {}

void XInputEventTap::findXTestDevices() {
    xtestDevices_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(x_->display(), XIAllDevices, &count);
    if (!devices) return;
    for (int i = 0; i < count; ++i) {
        // The server names each master's XTEST keyboard "<master> XTEST keyboard".
        const std::string_view name = devices[i].name ? devices[i].name : "";
        if (devices[i].use == XISlaveKeyboard && name.ends_with("XTEST keyboard"))
            xtestDevices_.insert(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
}

XInputEventTap::~XInputEventTap() {
    uninstall();
}

bool XInputEventTap::install(Handler handler) {
    uninstall();
    std::string error;
    auto x = XConnection::open(error);
    if (!x) return false;
    Display* d = x->display();
    int event = 0, err = 0, major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &err) ||
        XIQueryVersion(d, &major, &minor) != Success) {
        return false;
    }
    // Master devices only: with all devices every key arrives twice (master and slave).
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask eventMask{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    // New master devices bring XTEST keyboards of their own.
    unsigned char hierarchyMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyMask, XI_HierarchyChanged);
    XIEventMask hierarchy{XIAllDevices, static_cast<int>(sizeof hierarchyMask), hierarchyMask};
    {
        XErrorTrap trap(d);
        XISelectEvents(d, x->root(), &eventMask, 1);
        XISelectEvents(d, x->root(), &hierarchy, 1);
        if (trap.sync()) return false;
    }
    x_ = std::move(x);
    findXTestDevices();
    layout_.load(*x_);
    altMask_ = maskOfKeysym(d, XK_Alt_L);
    if (!altMask_) altMask_ = Mod1Mask;
    superMask_ = maskOfKeysym(d, XK_Super_L);
    if (!superMask_) superMask_ = Mod4Mask;
    numLockMask_ = maskOfKeysym(d, XK_Num_Lock);
    grabModifiers_ = wantModifiers_;
    grabKeyCode_ = wantKeyCode_;
    grabKey_ = layout_.keycodeFor(grabKeyCode_);

    // Keys already down when we start (the user may be holding a modifier).
    held_.clear();
    char keys[32] = {};
    XQueryKeymap(d, keys);
    for (unsigned kc = 0; kc < 256; ++kc) {
        if (keys[kc / 8] & (1 << (kc % 8))) held_.press(kc, layout_.positionOf(kc));
    }

    delivery_ = std::make_shared<Delivery>();
    delivery_->handler = std::move(handler);
    grabRefusedLogged_ = false;
    applyGrab(true);
    wantGrab_ = true;

    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        applyGrab(false);
        x_.reset();
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void XInputEventTap::uninstall() {
    if (thread_.joinable()) {
        stop_ = true;
        wake();
        thread_.join();
    }
    if (x_) {
        applyGrab(false);
        x_.reset();
    }
    for (int& fd : wakePipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (delivery_) {
        std::lock_guard lock(delivery_->mutex);
        delivery_->handler = nullptr;  // posted events still in the queue find no handler
    }
    delivery_.reset();
}

void XInputEventTap::setEnabled(bool enabled) {
    if (!delivery_) return;
    {
        std::lock_guard lock(delivery_->mutex);
        delivery_->enabled = enabled;
    }
    // A disabled tap takes nothing: Alt+A goes back to the applications.
    wantGrab_ = enabled;
    wake();
}

void XInputEventTap::setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) {
    wantModifiers_ = modifiers;
    wantKeyCode_ = keyCode;
    wake();
}

unsigned XInputEventTap::maskOf(std::uint64_t flags) const {
    unsigned mask = 0;
    if (flags & EventFlags::control) mask |= ControlMask;
    if (flags & EventFlags::shift) mask |= ShiftMask;
    if (flags & EventFlags::option) mask |= altMask_;
    if (flags & EventFlags::command) mask |= superMask_;
    return mask;
}

void XInputEventTap::wake() {
    if (wakePipe_[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] auto n = write(wakePipe_[1], &byte, 1);
    }
}

void XInputEventTap::applyGrab(bool want) {
    Display* d = x_->display();
    if (!grabKey_) return;
    const unsigned locks[] = {0, LockMask, numLockMask_, LockMask | numLockMask_};
    const unsigned base = maskOf(grabModifiers_);
    // Shift comes along unless the combination names it.
    std::vector<unsigned> shifts = {0u};
    if (!(grabModifiers_ & EventFlags::shift)) shifts.push_back(ShiftMask);
    auto ungrabAll = [&] {
        for (unsigned shift : shifts) {
            for (unsigned lock : locks) XUngrabKey(d, grabKey_, base | shift | lock, x_->root());
        }
    };
    XErrorTrap trap(d);
    if (want) {
        for (unsigned shift : shifts) {
            for (unsigned lock : locks) {
                XGrabKey(d, grabKey_, base | shift | lock, x_->root(), False, GrabModeAsync,
                         GrabModeAsync);
            }
        }
    } else {
        ungrabAll();
    }
    auto error = trap.sync();
    if (!want) {
        grabbed_ = false;
        return;
    }
    if (error && error->errorCode == BadAccess) {
        // Someone else has the combination: drop our partial grabs so both never share it.
        ungrabAll();
        XSync(d, False);
        grabbed_ = false;
        if (!grabRefusedLogged_) {
            grabRefusedLogged_ = true;
            nvLog(LogLevel::info, LogCategory::platform,
                  "Option+A is grabbed by another program; act-mode toggle unavailable");
        }
        return;
    }
    grabbed_ = !error;
}

bool XInputEventTap::isActToggle(const TapEvent& event) const {
    const std::uint64_t modifiers =
        EventFlags::control | EventFlags::option | EventFlags::shift | EventFlags::command;
    const std::uint64_t held = event.flags & modifiers;
    return event.type == TapEvent::keyDown && event.keyCode == grabKeyCode_ &&
           (held & grabModifiers_) == grabModifiers_ &&
           (held & ~grabModifiers_ & ~EventFlags::shift) == 0;
}

void XInputEventTap::handleKey(bool press, unsigned keycode) {
    const KeyPosition* position = layout_.positionOf(keycode);
    auto event = press ? held_.press(keycode, position) : held_.release(keycode, position);
    if (!event) return;
    // Without our grab the combination reached whoever holds it; toggling act mode as well
    // would act on one key press twice.
    if (isActToggle(*event) && !grabbed_) return;
    std::weak_ptr<Delivery> weak = delivery_;
    queue_.post([weak, ev = *event] {
        auto delivery = weak.lock();
        if (!delivery) return;
        Handler handler;
        {
            std::lock_guard lock(delivery->mutex);
            if (!delivery->enabled) return;
            handler = delivery->handler;
        }
        if (handler) handler(ev);
    });
}

void XInputEventTap::run() {
    Display* d = x_->display();
    const int fd = ConnectionNumber(d);
    bool lastWant = true;
    while (!stop_) {
        if (wantModifiers_ != grabModifiers_ || wantKeyCode_ != grabKeyCode_) {
            // A new act-mode combination: let go of the old one before taking it.
            if (lastWant) applyGrab(false);
            grabModifiers_ = wantModifiers_;
            grabKeyCode_ = wantKeyCode_;
            grabKey_ = layout_.keycodeFor(grabKeyCode_);
            grabRefusedLogged_ = false;
            if (lastWant) applyGrab(true);
        }
        if (wantGrab_ != lastWant) {
            lastWant = wantGrab_;
            applyGrab(lastWant);
        }
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
                if (ev.xmapping.request != MappingPointer) layout_.load(*x_);
                continue;
            }
            // While our Alt+A grab is active the server sends no raw events for other keys;
            // the grab hands them to us as core events instead.
            // Core events do not name their device; the grab needs its modifiers held, so a
            // press whose modifiers no counted keyboard holds came from our poster and is
            // dropped.
            if (ev.type == KeyPress) {
                const bool ours = ours_ && ours_->takeIfPosted(ev.xkey.keycode, true);
                const bool counted = !ours && (held_.flags() & grabModifiers_) == grabModifiers_;
                if (counted && !held_.isHeld(ev.xkey.keycode)) handleKey(true, ev.xkey.keycode);
                continue;
            }
            if (ev.type == KeyRelease) {
                handleKey(false, ev.xkey.keycode);
                continue;
            }
            if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != xiOpcode_) continue;
            if (!XGetEventData(d, &ev.xcookie)) continue;
            if (ev.xcookie.evtype == XI_HierarchyChanged) {
                findXTestDevices();
                XFreeEventData(d, &ev.xcookie);
                continue;
            }
            auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
            if (raw->evtype == XI_RawKeyPress || raw->evtype == XI_RawKeyRelease) {
                const bool press = raw->evtype == XI_RawKeyPress;
                const auto keycode = static_cast<unsigned>(raw->detail);
                const bool ours = ours_ && xtestDevices_.contains(raw->sourceid) &&
                                  ours_->takeIfPosted(keycode, press);
                if (!ours) handleKey(press, keycode);
            }
            XFreeEventData(d, &ev.xcookie);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, 2, 1000) > 0 && (fds[1].revents & POLLIN)) {
            char buf[64];
            while (read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        }
    }
}

}  // namespace nuvrel::x11
