#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvrel {

enum class AppCategory { native, electron, browser };

std::string_view rawValue(AppCategory category);
// Unknown text gives no category.
std::optional<AppCategory> appCategoryFromRaw(std::string_view raw);

// A description of the frontmost application, for the prompt.
struct AppContext {
    std::string appId;
    std::string appName;  // localized name, or "Unknown"
    std::optional<std::string> windowTitle;
    AppCategory category = AppCategory::native;
    bool isModal = false;
    std::optional<std::string> modalTitle;
    std::optional<std::string> browserURL;

    // The lines the prompt shows about the application, joined with "\n".
    std::string promptDescription() const;

    bool operator==(const AppContext&) const = default;
};

}  // namespace nuvrel
