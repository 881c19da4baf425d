#pragma once
// The difficulty hints the proxy receives with a vision request, so that it can pick a model:
// which task words the question uses, what kind of application it is about, and how much
// context comes with it. Stateless.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"

namespace nuvrel {

struct DifficultyHints {
    std::vector<std::string> queryKeywords;  // in keyword order
    std::string appCategory;                 // "native", "electron", "browser" or "unknown"
    std::int64_t elementCount = 0;
    bool hasLabels = false;
    std::int64_t sessionDepth = 0;
    bool operator==(const DifficultyHints&) const = default;
};

namespace DifficultyScorer {

inline constexpr std::array<std::string_view, 21> keywords = {
    "where",  "find",     "click",      "open",     "close",     "save",         "how",
    "why",    "workflow", "multi-step", "automate", "configure", "troubleshoot", "debug",
    "scroll", "type",     "navigate",   "switch",   "toggle",    "select",       "search"};

// `appCategory` is absent when there is no application context. Every element counts, not only
// the interactive ones; `sessionDepth` is the number of history messages.
DifficultyHints score(std::string_view question, std::optional<AppCategory> appCategory,
                      const std::vector<AXElementInfo>& elements, std::int64_t sessionDepth);

// {"query_keywords", "app_category", "element_count", "has_labels", "session_depth"}
nlohmann::json encodeHints(const DifficultyHints& hints);

}  // namespace DifficultyScorer
}  // namespace nuvrel
