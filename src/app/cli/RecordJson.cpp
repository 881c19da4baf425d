#include "app/cli/RecordJson.h"

#include "app/cli/Json.h"

namespace nuvrel::cli {

nlohmann::json toJson(const AXElementInfo& e) {
    return {
        {"index", e.index},
        {"role", e.role.wire()},
        {"label", e.label},
        {"frame", toJson(e.frame)},
        {"is_enabled", e.isEnabled},
        {"role_description", e.roleDescription},
        {"subrole", e.subrole.wire()},
        {"is_focused", e.isFocused},
        {"is_selected", e.isSelected},
        {"value", optionalJson(e.value)},
        {"placeholder", optionalJson(e.placeholder)},
        {"parent_label", optionalJson(e.parentLabel)},
        {"depth", e.depth},
    };
}

nlohmann::json toJson(const std::vector<AXElementInfo>& elements) {
    auto list = nlohmann::json::array();
    for (const auto& e : elements) list.push_back(toJson(e));
    return list;
}

nlohmann::json toJson(const AppContext& c) {
    return {
        {"bundle_id", c.appId},
        {"app_name", c.appName},
        {"window_title", optionalJson(c.windowTitle)},
        {"category", std::string(rawValue(c.category))},
        {"is_modal", c.isModal},
        {"modal_title", optionalJson(c.modalTitle)},
        {"browser_url", optionalJson(c.browserURL)},
    };
}

nlohmann::json toJson(const CapturedScreen& capture) {
    return {
        {"frame", toJson(capture.screenFrame)},
        {"scale", capture.scaleFactor},
        {"is_window_only", capture.isWindowOnly},
        {"window_title", optionalJson(capture.windowTitle)},
    };
}

std::string printable(const nlohmann::json& document) {
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace nuvrel::cli
