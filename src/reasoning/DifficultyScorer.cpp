#include "reasoning/DifficultyScorer.h"

#include <algorithm>

#include "core/text/Case.h"
#include "core/text/Utf8.h"

namespace nuvrel::DifficultyScorer {

DifficultyHints score(std::string_view question, std::optional<AppCategory> appCategory,
                      const std::vector<AXElementInfo>& elements, std::int64_t sessionDepth) {
    DifficultyHints hints;
    // The question comes from speech recognition; make sure it is well-formed before the
    // Unicode lower-casing reads it.
    const std::string lowered = text::lowercased(text::repairedUtf8(question));
    for (const auto keyword : keywords) {
        if (lowered.find(keyword) != std::string::npos) hints.queryKeywords.emplace_back(keyword);
    }
    hints.appCategory = appCategory ? std::string(rawValue(*appCategory)) : "unknown";
    hints.elementCount = static_cast<std::int64_t>(elements.size());
    hints.hasLabels = std::any_of(elements.begin(), elements.end(),
                                  [](const AXElementInfo& e) { return !e.label.empty(); });
    hints.sessionDepth = sessionDepth;
    return hints;
}

nlohmann::json encodeHints(const DifficultyHints& hints) {
    return {{"query_keywords", hints.queryKeywords},
            {"app_category", hints.appCategory},
            {"element_count", hints.elementCount},
            {"has_labels", hints.hasLabels},
            {"session_depth", hints.sessionDepth}};
}

}  // namespace nuvrel::DifficultyScorer
