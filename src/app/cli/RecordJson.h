#pragma once
// The JSON shapes of the core records that nuvrel-cli prints (snake_case keys, rectangles as
// [x, y, width, height], absent values null).

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/records/CapturedScreen.h"

namespace nuvrel::cli {

// {"index", "role", "label", "frame", "is_enabled", "role_description", "subrole",
//  "is_focused", "is_selected", "value", "placeholder", "parent_label", "depth"}
nlohmann::json toJson(const AXElementInfo& element);
nlohmann::json toJson(const std::vector<AXElementInfo>& elements);

// {"bundle_id", "app_name", "window_title", "category", "is_modal", "modal_title",
//  "browser_url"}
nlohmann::json toJson(const AppContext& context);

// The geometry of a capture, without its pixels:
// {"frame", "scale", "is_window_only", "window_title"}
nlohmann::json toJson(const CapturedScreen& capture);

// One line of JSON. Texts read from other applications (labels, titles) may hold invalid UTF-8;
// such bytes are replaced rather than failing the whole document.
std::string printable(const nlohmann::json& document);

}  // namespace nuvrel::cli
