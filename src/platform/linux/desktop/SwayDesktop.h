#pragma once
// The desktop on sway: windows, screens and the focus from sway's IPC, the screen from
// wlr-screencopy, AT-SPI with every native window's extents placed by sway's rectangles. What
// our own windows need there (stacking, presses, the key watch) comes from here too.

#include <memory>
#include <string>
#include <vector>

#include "platform/DesktopPorts.h"
#include "platform/EventPosterPort.h"
#include "platform/EventTapPort.h"
#include "platform/OverlayWindowPort.h"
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

// PLACEHOLDER until the virtual pointer and keyboard adapter joins: creates no event (act mode
// and typing report that input cannot be sent), says so once in the log.
std::unique_ptr<EventPosterPort> placeholderSwayEventPoster();

// PLACEHOLDER until the sway key-binding tap joins: installs nothing (the hotkeys do not fire),
// says so once in the log.
std::unique_ptr<EventTapPort> placeholderSwayEventTap();

// PLACEHOLDER until the layer-shell overlay joins: shows nothing (answers reach the user only
// as text in the log), says so once in the log.
std::unique_ptr<OverlayWindowPort> placeholderSwayOverlay();

}  // namespace nuvrel::sway
