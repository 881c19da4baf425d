#pragma once
// Reading EWMH / ICCCM window properties. Every read tolerates a window that vanished in the
// meantime (the error handler records it) and yields an empty or absent result then.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

// A 32-bit-format property as longs (Xlib hands them out as `long` whatever the wire size).
std::vector<unsigned long> readLongs(XConnection& x, Window w, const char* property, Atom type,
                                     long maxItems = 4096);
// A UTF8_STRING property.
std::optional<std::string> readUtf8(XConnection& x, Window w, const char* property);
// The title: _NET_WM_NAME, else WM_NAME (converted to UTF-8); absent when neither is set.
std::optional<std::string> readWindowTitle(XConnection& x, Window w);

struct ClassHint {
    std::string instance;
    std::string className;
};
std::optional<ClassHint> readClassHint(XConnection& x, Window w);

// The window manager's check window when a live manager owns the screen: the root's
// _NET_SUPPORTING_WM_CHECK must name a window that exists and points at itself, otherwise the
// root's EWMH properties are leftovers of a manager that has exited.
std::optional<Window> liveWindowManager(XConnection& x);
// The active client window (needs a live window manager).
std::optional<Window> activeWindow(XConnection& x);
// Mapped application windows, front to back; desktop, dock and hidden windows left out.
std::vector<Window> clientWindowsFrontToBack(XConnection& x);
// The client area in root coordinates, window-manager frame and client-side shadows excluded;
// absent when the window is gone or not viewable.
std::optional<Rect> clientBounds(XConnection& x, Window w);
// WM_TRANSIENT_FOR: the window a dialog belongs to; absent when unset or pointing at itself.
std::optional<Window> transientFor(XConnection& x, Window w);
// _NET_WM_PID, 0 when unset.
std::int64_t windowPid(XConnection& x, Window w);
// Whether an atom-list property (_NET_WM_STATE, _NET_WM_WINDOW_TYPE) contains `value`.
bool hasAtom(XConnection& x, Window w, const char* property, const char* value);

}  // namespace nuvrel::x11
