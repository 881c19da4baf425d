#pragma once
// What one question is answered against: the active window's picture, the frontmost
// application's elements, its identity and its description; and the one place that takes them
// from the desktop, for the question pipeline, the act loop and the command line alike.

#include <optional>
#include <string>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/records/CapturedScreen.h"
#include "platform/DesktopPorts.h"
#include "screen/ScreenCapture.h"

namespace nuvrel {

struct CaptureContext {
    std::optional<CapturedScreen> screenshot;  // absent when capturing failed
    std::vector<AXElementInfo> elements;
    std::string appId;  // "unknown" without a frontmost application or identity
    AppContext appContext;
};

// Any thread; the ports must outlive it.
class CaptureContextBuilder {
  public:
    CaptureContextBuilder(AccessibilityPort& ax, WorkspacePort& workspace,
                          WindowSystemPort& windows)
        : ax_(ax), workspace_(workspace), windows_(windows) {}
    explicit CaptureContextBuilder(DesktopPorts& desktop)
        : CaptureContextBuilder(desktop.accessibility(), desktop.workspace(),
                                desktop.windowSystem()) {}

    // Every part, in the order a question needs them: the picture (its window title names the
    // window in the description), the elements, the application and its description.
    CaptureContext capture(ScreenCapture::FieldRead read, bool includeBrowserURL);

    // The parts one at a time, for callers that keep some from an earlier capture.
    // The active window's picture with the password fields of every visible window hidden.
    std::optional<CapturedScreen> screenshot(ScreenCapture::FieldRead read);
    std::vector<AXElementInfo> elements();
    std::string appId();
    // The browser address is read only when asked for (it walks the window).
    AppContext appContext(const std::string& appId, const std::optional<CapturedScreen>& screenshot,
                          bool includeBrowserURL);

  private:
    AccessibilityPort& ax_;
    WorkspacePort& workspace_;
    WindowSystemPort& windows_;
};

}  // namespace nuvrel
