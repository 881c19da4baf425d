#pragma once
// The real desktop's ports, opened once by a program (the app, nuvrel-cli).

#include <memory>
#include <string>

#include "core/runtime/MainQueue.h"
#include "platform/DesktopPorts.h"
#include "platform/EventTapPort.h"
#include "platform/PointerPressPort.h"
#include "platform/WindowStackingPort.h"
#include "platform/linux/desktop/DesktopSession.h"

namespace nuvrel {

// decideDesktop() for this session; a Wayland compositor that might be a wlroots desktop is
// asked once which protocols it offers, and the answer kept for the process.
DesktopDecision currentDesktop();

// Whether Nuvrel runs Wayland all through here (sway, other wlroots compositors): Qt on
// Wayland, the overlay on the layer shell.
bool nativeWaylandDesktop(DesktopKind kind);

// Connects to the user's desktop as currentDesktop() finds it (an X display, sway's IPC socket
// and Wayland display, or another wlroots compositor's protocols; the accessibility bus). Null with
// `error` set when it is not reachable or not supported (GNOME and KDE on Wayland: the error says
// why and what to do).
std::unique_ptr<DesktopPorts> openDesktop(std::string& error);

// The session-wide key watch; its handler runs on `queue` (which must outlive it). The tap
// connects to the display when installed. Given the desktop whose poster act mode uses, it
// leaves the keys that poster sends alone. Null (said in the log) when sway's socket cannot be
// used; on other wlroots compositors a tap that does not install (the keys are bound there).
std::unique_ptr<EventTapPort> openEventTap(MainQueue& queue, DesktopPorts* desktop = nullptr);

// What our own windows need from the display beyond the toolkit: the overlay's stacking and
// compositor check (null with `error` set when the display cannot be opened), and presses
// anywhere on the display for the open panel.
std::unique_ptr<WindowStackingPort> openWindowStacking(std::string& error);
std::unique_ptr<PointerPressPort> openPointerPresses();

}  // namespace nuvrel
