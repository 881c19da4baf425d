#include "ui/qt/ViewLayout.h"

#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"

namespace nuvrel::ViewLayout {

Point thinkingOffset(Point c, Size screen) {
    return {c.x + 24 + 230 < screen.width ? 24.0 : -236.0,
            c.y + 4 + 80 < screen.height ? 4.0 : -86.0};
}

Point captionOffset(Point c, Size screen) {
    return {c.x + 24 + 230 < screen.width ? 24.0 : -236.0,
            c.y + 10 + 50 < screen.height ? 10.0 : -56.0};
}

std::string streamedTextShown(std::string_view text) {
    const std::string repaired = text::repairedUtf8(text);
    const auto bounds = text::graphemeBoundaries(repaired);
    // bounds holds one start per character plus the end.
    const std::size_t characters = bounds.empty() ? 0 : bounds.size() - 1;
    if (characters <= kStreamedCharacters) return repaired;
    return "..." + repaired.substr(bounds[characters - kStreamedCharacters]);
}

CompanionLook lookOf(const CompanionState& state) {
    using namespace CompanionStates;
    if (std::holds_alternative<Listening>(state)) return {0, true, false, false};
    if (std::holds_alternative<Thinking>(state)) return {0, false, true, false};
    if (std::holds_alternative<Pointing>(state)) return {1, false, false, true};
    return {1, false, false, false};  // following, navigating
}

}  // namespace nuvrel::ViewLayout
