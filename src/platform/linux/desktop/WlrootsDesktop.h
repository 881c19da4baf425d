#pragma once
// The desktop on a wlroots compositor without sway's IPC (river, Hyprland, labwc, Wayfire...):
// the screen from wlr-screencopy, clicks and typing through the virtual pointer and keyboard,
// the overlay on the layer shell, and the frontmost application from wlr-foreign-toplevel by
// its app id alone. That protocol tells no process and no window's place, so AT-SPI reads no
// application's tree for the frontmost one and answers point where the model says.

#include <memory>
#include <string>
#include <vector>

#include "platform/DesktopPorts.h"
#include "platform/EventTapPort.h"
#include "platform/WindowSystemPort.h"
#include "platform/linux/wayland/ScreencopyPixels.h"

namespace nuvrel::sway {

struct Toplevel;

// The interfaces a wlroots compositor must offer for this desktop.
bool offersWlrootsDesktop(const std::vector<std::string>& interfaces);

// Pure conversions: outputs as screens (the whole output usable: layer-shell panels reserve
// space the protocols do not report), toplevels as windows with names but no place.
std::vector<ScreenInfo> outputScreens(const std::vector<OutputArea>& outputs);
std::vector<WindowInfo> toplevelWindows(const std::vector<Toplevel>& toplevels);

// Null with `error` set when the compositor or the accessibility bus cannot be reached.
std::unique_ptr<DesktopPorts> openWlrootsDesktop(std::string& error);

// No program can watch the keyboard here: the tap does not install, and says once how to bind
// the talk key in the compositor's configuration instead.
std::unique_ptr<EventTapPort> openUnboundEventTap();

}  // namespace nuvrel::sway
