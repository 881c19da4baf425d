#pragma once
// The pieces every wayland-client connection of ours shares: connecting to the session's own
// compositor, and waiting for events with a deadline instead of blocking for good.

#include <chrono>
#include <functional>
#include <set>
#include <string>

struct wl_display;

namespace nuvrel::sway {

using WaylandDeadline = std::chrono::steady_clock::time_point;

// Connects to $WAYLAND_DISPLAY, which must name a socket of this user in the private runtime
// folder. Throws std::runtime_error (SwayIpcError for a foreign socket) otherwise.
wl_display* connectOwnDisplay();

// Dispatches events until `done` holds; false when the deadline passes or the connection broke.
bool dispatchUntil(wl_display* display, const std::function<bool()>& done,
                   WaylandDeadline deadline);
// Waits until the compositor has handled every request sent so far.
bool roundtrip(wl_display* display, WaylandDeadline deadline);

// The interface names the session's compositor offers (its registry's globals), on a
// connection opened and closed for the question. Throws as connectOwnDisplay() does, or when
// the compositor does not answer in time.
std::set<std::string> offeredInterfaces();

}  // namespace nuvrel::sway
