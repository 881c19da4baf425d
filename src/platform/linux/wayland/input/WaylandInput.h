#pragma once
// The input ports on wlroots compositors, for the desktop to open: synthetic input through the
// virtual pointer and keyboard, and the hotkeys through sway's key bindings.

#include <memory>
#include <string>

#include "core/runtime/MainQueue.h"
#include "platform/EventPosterPort.h"
#include "platform/EventTapPort.h"
#include "platform/linux/wayland/input/SwayEventTap.h"
#include "platform/linux/wayland/input/WlrEventPoster.h"

namespace nuvrel::wl {

// Null with `error` set when the compositor lacks the virtual pointer or keyboard. `screens`
// gives the outputs in layout coordinates (the window system's screens). The same `ours` given
// to both keeps the poster's keys from firing the hotkeys.
inline std::unique_ptr<EventPosterPort> openWaylandEventPoster(
    std::string& error, WlrEventPoster::ScreensSource screens,
    std::shared_ptr<x11::PostedKeys> ours = nullptr) {
    return WlrEventPoster::open(error, std::move(screens), std::move(ours));
}

// `socketPath`: sway's checked IPC socket (sway::socketPathFromEnvironment()).
inline std::unique_ptr<EventTapPort> openSwayEventTap(
    MainQueue& queue, std::string socketPath, std::shared_ptr<x11::PostedKeys> ours = nullptr) {
    return std::make_unique<SwayEventTap>(queue, std::move(socketPath), std::move(ours));
}

}  // namespace nuvrel::wl
