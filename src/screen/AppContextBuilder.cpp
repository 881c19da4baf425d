#include "screen/AppContextBuilder.h"

#include "screen/AccessibilityExtractor.h"
#include "screen/AppClassifier.h"

namespace nuvrel {

AppContext AppContextBuilder::makeForActiveApp(AccessibilityPort& ax, WorkspacePort& workspace,
                                               std::string_view appId,
                                               const std::optional<std::string>& windowTitle,
                                               bool includeBrowserURL) {
    const auto category = AppClassifier::classify(appId);
    const auto modal = AccessibilityExtractor::detectModal(ax, workspace, appId);
    // The name comes from the frontmost application, not from a lookup of `appId`.
    const auto frontmost = workspace.frontmostApplication();
    std::string appName = "Unknown";
    if (frontmost && frontmost->displayName && !frontmost->displayName->empty()) {
        appName = *frontmost->displayName;
    }
    std::optional<std::string> browserURL;
    if (includeBrowserURL && category == AppCategory::browser) {
        browserURL = AccessibilityExtractor::extractBrowserURL(ax, workspace, appId);
    }
    return AppContext{std::string(appId), appName,     windowTitle, category,
                      modal.isModal,      modal.title, browserURL};
}

}  // namespace nuvrel
