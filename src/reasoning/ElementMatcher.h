#pragma once
// Finds the accessibility element whose label best matches a text: a learned mapping's stored
// label against the current screen, or the model's caption while it is still streaming.
// Stateless; the tables are immutable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/MatchResult.h"

namespace nuvrel {

class ElementMatcher {
  public:
    ElementMatcher() = delete;

    // Words ignored when normalizing a query ("the", "where", "please" ...).
    static bool isFillerWord(std::string_view word);

    // Lower-cased words of the text without the filler words; duplicates kept.
    static std::vector<std::string> normalize(std::string_view text);

    // Whether a query word names the role ("btn" names a button, "dropdown" a pop-up button
    // ...). Roles outside the table have no words.
    static bool roleWord(RoleKind role, std::string_view word);

    // The instruction shown for a matched element ("Click 'Save'", "Type in 'Name'" ...).
    static std::string captionForElement(const AXElementInfo& element);

    // The earliest element with the highest score, when that score is at least 0.7.
    static std::optional<MatchResult> bestMatch(std::string_view query,
                                                const std::vector<AXElementInfo>& elements);
};

}  // namespace nuvrel
