#include "screen/AppContextBuilder.h"

#include "screen/AccessibilityExtractor.h"
#include "screen/AppClassifier.h"

namespace nuvrel {

AppContext AppContextBuilder::makeForActiveApp(AccessibilityPort& ax, WorkspacePort& workspace,
                                               std::string_view bundleId,
                                               const std::optional<std::string>& windowTitle,
                                               bool includeBrowserURL) {
    const auto category = AppClassifier::classify(bundleId);
    const auto modal = AccessibilityExtractor::detectModal(ax, workspace, bundleId);
    // The name comes from the frontmost application, not from a lookup of `bundleId`.
    const auto frontmost = workspace.frontmostApplication();
    std::string appName = "Unknown";
    if (frontmost && frontmost->localizedName && !frontmost->localizedName->empty()) {
        appName = *frontmost->localizedName;
    }
    std::optional<std::string> browserURL;
    if (includeBrowserURL && category == AppCategory::browser) {
        browserURL = AccessibilityExtractor::extractBrowserURL(ax, workspace, bundleId);
    }
    return AppContext{std::string(bundleId), appName,     windowTitle, category,
                      modal.isModal,         modal.title, browserURL};
}

}  // namespace nuvrel
