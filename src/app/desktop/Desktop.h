#pragma once
// The real desktop's ports, opened once by the program (the app, nuvrel-cli).

#include <memory>
#include <string>

#include "core/runtime/MainQueue.h"
#include "platform/AccessibilityPort.h"
#include "platform/EventPosterPort.h"
#include "platform/EventTapPort.h"
#include "platform/WindowSystemPort.h"
#include "platform/WorkspacePort.h"

namespace nuvrel {

class DesktopPorts {
public:
    virtual ~DesktopPorts() = default;
    virtual AccessibilityPort& accessibility() = 0;
    virtual WorkspacePort& workspace() = 0;
    virtual WindowSystemPort& windowSystem() = 0;
    virtual EventPosterPort& eventPoster() = 0;
};

// Connects to the user's desktop (X display, accessibility bus). Null with `error` set when it
// is not reachable.
std::unique_ptr<DesktopPorts> openDesktop(std::string& error);

// The session-wide key watch; its handler runs on `queue` (which must outlive it). The tap
// connects to the display when installed.
std::unique_ptr<EventTapPort> openEventTap(MainQueue& queue);

}  // namespace nuvrel
