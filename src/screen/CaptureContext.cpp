#include "screen/CaptureContext.h"

#include "screen/AccessibilityExtractor.h"
#include "screen/AppContextBuilder.h"

namespace nuvrel {

CaptureContext CaptureContextBuilder::capture(ScreenCapture::FieldRead read,
                                              bool includeBrowserURL) {
    CaptureContext c;
    c.screenshot = screenshot(read);
    c.elements = elements();
    c.appId = appId();
    c.appContext = appContext(c.appId, c.screenshot, includeBrowserURL);
    return c;
}

std::optional<CapturedScreen> CaptureContextBuilder::screenshot(ScreenCapture::FieldRead read) {
    return ScreenCapture::captureActiveWindow(ax_, workspace_, windows_, read);
}

std::vector<AXElementInfo> CaptureContextBuilder::elements() {
    return AccessibilityExtractor::extractElements(ax_, workspace_);
}

std::string CaptureContextBuilder::appId() {
    const auto app = workspace_.frontmostApplication();
    return app && app->appId ? *app->appId : std::string("unknown");
}

AppContext CaptureContextBuilder::appContext(const std::string& appId,
                                             const std::optional<CapturedScreen>& screenshot,
                                             bool includeBrowserURL) {
    return AppContextBuilder::makeForActiveApp(ax_, workspace_, appId,
                                               screenshot ? screenshot->windowTitle : std::nullopt,
                                               includeBrowserURL);
}

}  // namespace nuvrel
