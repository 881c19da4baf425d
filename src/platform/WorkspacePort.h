#pragma once
// The desktop's notion of applications, and opening things for the user.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunningApplication.h"

namespace nuvrel {

class WorkspacePort {
  public:
    virtual ~WorkspacePort() = default;
    // The application owning the active window; absent when none (or no window manager).
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Applications with at least one window, in no particular order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // Opens a URL (web page or settings page) with the desktop's handler; false on failure.
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace nuvrel
