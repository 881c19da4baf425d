// Moving the model's point onto the element it most likely meant.
#include <cmath>
#include <limits>

#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Graphemes.h"
#include "reasoning/ElementMatcher.h"
#include "reasoning/ReasoningRouter.h"
#include "screen/AccessibilityExtractor.h"

namespace nuvrel {
namespace {

struct QuotePair {
    std::string_view open;
    std::string_view close;
};

// Tried in this order: straight apostrophes, typographic single quotes, straight double quotes.
constexpr QuotePair kQuotePairs[] = {{"'", "'"}, {"\u2018", "\u2019"}, {"\"", "\""}};

// The non-empty text between the first opening character and the first closing one after it.
std::optional<std::string_view> quotedText(std::string_view caption, const QuotePair& pair) {
    const std::size_t open = caption.find(pair.open);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t start = open + pair.open.size();
    const std::size_t close = caption.find(pair.close, start);
    if (close == std::string_view::npos || close == start) return std::nullopt;
    return caption.substr(start, close - start);
}

Rect rawPointRect(Point p) {
    return {p.x - 20, p.y - 10, 40, 20};
}

// A browser page exposes its own controls: a web area holding at least a few interactive
// elements. Without them only the browser's frame would be snapped to.
bool pageTreeIsRich(const std::vector<AXElementInfo>& elements) {
    constexpr int kRichPageControls = 3;
    for (const auto& page : elements) {
        if (page.role != RoleKind::webArea) continue;
        int controls = 0;
        for (const auto& e : elements) {
            if (&e == &page || !AccessibilityExtractor::isInteractive(e.role)) continue;
            const Rect& f = e.frame;
            if (page.frame.contains(f.origin()) && page.frame.contains({f.maxX(), f.maxY()}) &&
                ++controls >= kRichPageControls)
                return true;
        }
    }
    return false;
}

}  // namespace

ReasoningRouter::SnapResult ReasoningRouter::snapToAXElement(
    Point point, std::string_view caption, const std::vector<AXElementInfo>& elements,
    double snapThreshold) {
    std::vector<const AXElementInfo*> containing;
    for (const auto& e : elements) {
        if (e.frame.contains(point)) containing.push_back(&e);
    }
    nvLog(LogLevel::info, LogCategory::reasoning,
          "AX snap: point=(%.0f,%.0f), %d elements contain this point", point.x, point.y,
          static_cast<int>(containing.size()));
    for (std::size_t i = 0; i < containing.size() && i < 5; ++i) {
        const Rect& f = containing[i]->frame;
        nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                       "  containing: %s frame=(%.0f,%.0f,%.0f,%.0f) mid=(%.0f,%.0f) area=%.0f",
                       text::lengthTag(containing[i]->label).c_str(), f.x, f.y, f.width, f.height,
                       f.midX(), f.midY(), f.width * f.height);
    }

    // A label the caption quotes wins wherever it is; the model's point keeps the position.
    for (const auto& pair : kQuotePairs) {
        const auto quoted = quotedText(caption, pair);
        if (!quoted) continue;
        for (const auto& e : elements) {
            if (!text::containsIgnoringCase(e.label, *quoted, text::Caseless::canonicalInLocale))
                continue;
            nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                           "CU snapped via caption to %s (centered on CU point)",
                           text::lengthTag(e.label).c_str());
            const Rect rect{point.x - e.frame.width / 2, point.y - e.frame.height / 2,
                            e.frame.width, e.frame.height};
            return {rect, e};
        }
    }

    if (!containing.empty()) {
        const AXElementInfo* smallest = containing.front();
        for (const auto* e : containing) {
            if (e->frame.width * e->frame.height < smallest->frame.width * smallest->frame.height) {
                smallest = e;
            }
        }
        // Windows and large panes contain every point; they say nothing about the target.
        if (smallest->frame.width < 500 && smallest->frame.height < 300) {
            const std::string label = text::lowercased(smallest->label);
            const std::string lowerCaption = text::lowercased(caption);
            const bool accepted =
                caption.empty() ||
                (!label.empty() && (lowerCaption.find(label) != std::string::npos ||
                                    label.find(lowerCaption) != std::string::npos));
            if (accepted) {
                nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                               "CU snapped via containment to %s (label matches caption)",
                               text::lengthTag(smallest->label).c_str());
                return {smallest->frame, *smallest};
            }
            nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                           "CU skipping containment %s \u2014 label doesn't match caption %s",
                           text::lengthTag(smallest->label).c_str(),
                           text::lengthTag(caption).c_str());
        }
    }

    const AXElementInfo* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const auto& e : elements) {
        const double d = std::hypot(point.x - e.frame.midX(), point.y - e.frame.midY());
        if (d <= snapThreshold && d < nearestDistance) {
            nearest = &e;
            nearestDistance = d;
        }
    }
    if (nearest != nullptr) {
        nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                       "CU snapped to nearest %s (dist=%.1f)",
                       text::lengthTag(nearest->label).c_str(), nearestDistance);
        return {nearest->frame, *nearest};
    }

    nvLog(LogLevel::info, LogCategory::reasoning, "CU using raw coords at (%.0f, %.0f)", point.x,
          point.y);
    return {rawPointRect(point), std::nullopt};
}

ReasoningRouter::SnapResult ReasoningRouter::placeTarget(
    Point point, const std::optional<Rect>& bbox, const std::optional<AppContext>& appContext,
    std::string_view snapCaption, const std::vector<AXElementInfo>& elements, bool logBrowserMode) {
    const bool browser = appContext && appContext->category == AppCategory::browser;
    const bool electron = appContext && appContext->category == AppCategory::electron;
    // Web content exposes few useful elements; the model's own box is the better target there.
    if ((browser || electron) && bbox) return {*bbox, std::nullopt};
    // A page whose own controls are in the tree takes the point to them: measured on local
    // pages in Chromium and Firefox, a model's point that strays off its target lands on it
    // three times as often snapped as raw (bench/apps).
    if (browser && !pageTreeIsRich(elements)) {
        if (logBrowserMode)
            nvLog(LogLevel::info, LogCategory::reasoning,
                  "Browser mode: using raw CU coordinates (no bbox)");
        return {rawPointRect(point), std::nullopt};
    }
    return snapToAXElement(point, snapCaption, elements, electron ? 80 : 60);
}

std::string ReasoningRouter::captionForElement(const AXElementInfo& element) {
    if (element.role == RoleKind::image) return "Click '" + element.label + "'";
    return ElementMatcher::captionForElement(element);
}

}  // namespace nuvrel
