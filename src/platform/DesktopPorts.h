#pragma once
// The desktop's four ports as one bundle: what the router, the act loop and the programs look at
// and act on. The real one comes from openDesktop() in platform/linux/desktop, the simulated one
// from SimDesktop.

#include "platform/AccessibilityPort.h"
#include "platform/EventPosterPort.h"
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

}  // namespace nuvrel
