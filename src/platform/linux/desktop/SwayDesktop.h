#pragma once
// The desktop on sway: windows, screens and the focus from sway's IPC, the screen from
// wlr-screencopy, AT-SPI with every native window's extents placed by sway's rectangles. What
// our own windows need there (stacking, presses, the key watch) comes from here too.

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/MainQueue.h"
#include "platform/DesktopPorts.h"
#include "platform/EventPosterPort.h"
#include "platform/EventTapPort.h"
#include "platform/PointerPressPort.h"
#include "platform/WindowStackingPort.h"
#include "platform/linux/atspi/AtspiGtk4.h"
#include "platform/linux/wayland/SwayReplies.h"

namespace nuvrel::sway {

// Where sway has the windows of `pid`: each visible window's own area (sway's `rect` plus
// `window_rect`, which leaves client-side shadows out), window-relative unless it runs on
// XWayland, whose coordinates are sway's.
std::vector<atspi::WindowPlacement> placementsOf(const SwayLayout& layout, std::int64_t pid);

// `socketPath` must have passed checkedSocketPath(). Null with `error` set when the
// accessibility bus cannot be reached.
std::unique_ptr<DesktopPorts> openSwayDesktop(const std::string& socketPath, std::string& error);

// The overlay's layer lies above every window on wlroots compositors: nothing to restack, and
// the compositor blends it.
std::unique_ptr<WindowStackingPort> openSwayWindowStacking();

// Wayland reports no presses outside our own windows: the panel closes when it loses the focus.
std::unique_ptr<PointerPressPort> openSwayPointerPresses();

// The hold-to-talk keys through sway's run-time key bindings, their events on `queue`. Given
// the sway desktop whose poster act mode uses, the bindings that poster's keys fire are left
// alone. Null when sway's socket cannot be used.
std::unique_ptr<EventTapPort> openSwayEventTap(MainQueue& queue, DesktopPorts* desktop);

}  // namespace nuvrel::sway
