#pragma once
// Turns one question, with the screen snapshot taken for it, into a highlight: greeting
// interception, learned mappings (Tier 0), then the streaming vision model (Tier 3) whose point
// is snapped to an accessibility element. Also resolves later workflow steps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/Geometry.h"

namespace nuvrel {

class ReasoningRouter {
public:
    // One row of the greeting table: a normalized utterance and its replies.
    struct GreetingPattern {
        std::string utterance;
        std::vector<std::string> replies;
    };

    // The rectangle to highlight and the element it came from (absent for a raw point).
    struct SnapResult {
        Rect rect;
        std::optional<AXElementInfo> element;
    };

    // The nine greetings in table order.
    static const std::vector<GreetingPattern>& greetingPatterns();
    // A canned reply when the text is only a greeting or thanks (with the product name,
    // spaces, capitals or punctuation around it); chosen uniformly at random.
    static std::optional<std::string> matchGreeting(std::string_view text);
    // The text as it is compared with the greeting table.
    static std::string greetingUtterance(std::string_view text);

    // Snaps a point (top-left global coordinates) to an element: a label the caption quotes,
    // then the smallest containing element, then the nearest within `snapThreshold` points,
    // else a 40 x 20 rectangle around the point.
    static SnapResult snapToAXElement(Point point, std::string_view caption,
                                      const std::vector<AXElementInfo>& elements,
                                      double snapThreshold);
    // The workflow-step caption for an element ("Click 'Save'" ...; images are clicked too).
    static std::string captionForElement(const AXElementInfo& element);
};

}  // namespace nuvrel
