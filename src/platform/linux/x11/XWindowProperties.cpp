#include "platform/linux/x11/XWindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/linux/x11/XErrorTrap.h"

namespace nuvrel::x11 {

std::vector<unsigned long> readLongs(XConnection& x, Window w, const char* property, Atom type,
                                     long maxItems) {
    std::vector<unsigned long> out;
    XErrorTrap trap(x.display());
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display(), w, x.atom(property), 0, maxItems, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        out.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return out;
}

std::optional<std::string> readUtf8(XConnection& x, Window w, const char* property) {
    XErrorTrap trap(x.display());
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> out;
    if (XGetWindowProperty(x.display(), w, x.atom(property), 0, 1 << 16, False,
                           x.atom("UTF8_STRING"), &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8 && actual == x.atom("UTF8_STRING")) {
        out = std::string(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return out;
}

std::optional<std::string> readWindowTitle(XConnection& x, Window w) {
    if (auto name = readUtf8(x, w, "_NET_WM_NAME"); name && !name->empty()) return name;
    XErrorTrap trap(x.display());
    XTextProperty text{};
    std::optional<std::string> out;
    if (XGetWMName(x.display(), w, &text) && text.value) {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(x.display(), &text, &list, &n) >= Success && list &&
            n > 0) {
            out = std::string(list[0]);
        }
        if (list) XFreeStringList(list);
        XFree(text.value);
    }
    return out;
}

std::optional<ClassHint> readClassHint(XConnection& x, Window w) {
    XErrorTrap trap(x.display());
    XClassHint hint{};
    if (!XGetClassHint(x.display(), w, &hint)) return std::nullopt;
    ClassHint out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

std::optional<Window> liveWindowManager(XConnection& x) {
    auto check = readLongs(x, x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (check.empty() || check[0] == 0) return std::nullopt;
    auto self = readLongs(x, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (self.empty() || self[0] != check[0]) return std::nullopt;
    return static_cast<Window>(check[0]);
}

std::optional<Window> activeWindow(XConnection& x) {
    if (!liveWindowManager(x)) return std::nullopt;
    auto active = readLongs(x, x.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    if (active.empty() || active[0] == 0) return std::nullopt;
    return static_cast<Window>(active[0]);
}

namespace {

bool viewable(XConnection& x, Window w, bool* overrideRedirect = nullptr) {
    XErrorTrap trap(x.display());
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(x.display(), w, &attrs)) return false;
    if (overrideRedirect) *overrideRedirect = attrs.override_redirect;
    return attrs.map_state == IsViewable;
}

}  // namespace

std::vector<Window> clientWindowsFrontToBack(XConnection& x) {
    std::vector<Window> out;
    if (liveWindowManager(x)) {
        auto stacking = readLongs(x, x.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
            Window w = *it;
            if (hasAtom(x, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP") ||
                hasAtom(x, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK") ||
                hasAtom(x, w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN")) {
                continue;
            }
            if (viewable(x, w)) out.push_back(w);
        }
        return out;
    }
    // No window manager: clients are the root's mapped children (bottom to top).
    XErrorTrap trap(x.display());
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display(), x.root(), &rootReturn, &parent, &children, &count)) return out;
    for (unsigned i = count; i-- > 0;) {
        bool overrideRedirect = false;
        if (viewable(x, children[i], &overrideRedirect) && !overrideRedirect &&
            readClassHint(x, children[i])) {
            out.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return out;
}

std::optional<Rect> clientBounds(XConnection& x, Window w) {
    XErrorTrap trap(x.display());
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(x.display(), w, &attrs) || attrs.map_state != IsViewable) {
        return std::nullopt;
    }
    int rx = 0, ry = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x.display(), w, x.root(), 0, 0, &rx, &ry, &child))
        return std::nullopt;
    if (trap.sync()) return std::nullopt;
    Rect r{double(rx), double(ry), double(attrs.width), double(attrs.height)};
    // GTK's client-side decorations draw a shadow inside the client window.
    auto shadow = readLongs(x, w, "_GTK_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (shadow.size() == 4 && shadow[0] + shadow[1] < r.width && shadow[2] + shadow[3] < r.height) {
        r = {r.x + shadow[0], r.y + shadow[2], r.width - shadow[0] - shadow[1],
             r.height - shadow[2] - shadow[3]};
    }
    return r;
}

std::optional<Window> transientFor(XConnection& x, Window w) {
    auto owner = readLongs(x, w, "WM_TRANSIENT_FOR", XA_WINDOW, 1);
    if (owner.empty() || owner[0] == None || owner[0] == w) return std::nullopt;
    return static_cast<Window>(owner[0]);
}

std::int64_t windowPid(XConnection& x, Window w) {
    auto pid = readLongs(x, w, "_NET_WM_PID", XA_CARDINAL, 1);
    return pid.empty() ? 0 : static_cast<std::int64_t>(pid[0]);
}

bool hasAtom(XConnection& x, Window w, const char* property, const char* value) {
    auto atoms = readLongs(x, w, property, XA_ATOM, 64);
    Atom wanted = x.atom(value);
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

}  // namespace nuvrel::x11
