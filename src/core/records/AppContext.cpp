#include "core/records/AppContext.h"

namespace nuvrel {

std::string_view rawValue(AppCategory category) {
    switch (category) {
        case AppCategory::native:
            return "native";
        case AppCategory::electron:
            return "electron";
        case AppCategory::browser:
            return "browser";
    }
    return "native";
}

std::optional<AppCategory> appCategoryFromRaw(std::string_view raw) {
    if (raw == "native") return AppCategory::native;
    if (raw == "electron") return AppCategory::electron;
    if (raw == "browser") return AppCategory::browser;
    return std::nullopt;
}

std::string AppContext::promptDescription() const {
    std::string text = "App: " + appName + " (" + appId + ")";
    if (windowTitle) text += "\nWindow: \"" + *windowTitle + "\"";
    text += "\nApp type: ";
    text += rawValue(category);
    if (isModal) {
        text += "\nA dialog '" + modalTitle.value_or("unnamed") +
                "' is currently open. Focus on elements within this dialog.";
    }
    if (browserURL) text += "\nBrowsing: " + *browserURL;
    return text;
}

}  // namespace nuvrel
