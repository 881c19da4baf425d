#pragma once
// Gathers what the prompt says about the frontmost application into an AppContext.

#include <optional>
#include <string>
#include <string_view>

#include "core/records/AppContext.h"
#include "platform/AccessibilityPort.h"
#include "platform/WorkspacePort.h"

namespace nuvrel {

class AppContextBuilder {
  public:
    AppContextBuilder() = delete;

    // `appId` is the frontmost application's; `windowTitle` the captured window's. The
    // browser address is read only when asked for and only for browsers (it walks the window).
    static AppContext makeForActiveApp(AccessibilityPort& ax, WorkspacePort& workspace,
                                       std::string_view appId,
                                       const std::optional<std::string>& windowTitle,
                                       bool includeBrowserURL);
};

}  // namespace nuvrel
