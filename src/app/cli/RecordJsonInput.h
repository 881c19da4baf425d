#pragma once
// Reading the core records back from nuvrel-cli's JSON input (snake_case keys, rectangles
// [x, y, width, height], absent values null or missing). A value of the wrong type is an
// error (std::invalid_argument naming the key), never silently ignored.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/session/SessionEntry.h"

namespace nuvrel::cli {

// {"index", "role", "label", "frame": [x, y, w, h], "is_enabled", "role_description",
//  "subrole", "is_focused", "is_selected", "value", "placeholder", "parent_label", "depth"}
AXElementInfo elementFromJson(const nlohmann::json& json);

// {"bundle_id", "app_name", "window_title", "category", "is_modal", "modal_title",
//  "browser_url"}; category is "native", "electron" or "browser".
AppContext appContextFromJson(const nlohmann::json& json);

// {"role", "content"}
SessionMessage sessionMessageFromJson(const nlohmann::json& json);

// What a question comes with, as `prompt user` and `hints` read it: {"question", "history",
// "is_workflow_continuation", "workflow_step_number", "workflow_log", "app_context",
// "elements"}.
struct QuestionInput {
    std::string question;
    std::vector<SessionMessage> history;
    bool isWorkflowContinuation = false;
    std::optional<std::int64_t> workflowStepNumber;
    std::optional<std::string> workflowLog;
    std::optional<AppContext> appContext;
    std::vector<AXElementInfo> elements;
};

QuestionInput questionInputFromJson(const nlohmann::json& json);

// Reads one JSON document from standard input; std::invalid_argument when it is not JSON.
nlohmann::json readJsonFromStdin();

}  // namespace nuvrel::cli
