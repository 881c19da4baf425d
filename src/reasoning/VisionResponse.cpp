#include "reasoning/VisionResponse.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Characters.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "core/text/Utf8.h"
#include "reasoning/StreamingResponseParser.h"
#include "screen/ActionExecutor.h"

namespace nuvrel {
namespace {

using nlohmann::json;

std::string removingAll(std::string text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos;
         from = at + what.size()) {
        out.append(text, from, at - from);
    }
    out.append(text, from);
    return out;
}

std::optional<std::string> stringField(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Integers as they are; other numbers rounded half away from zero; anything else absent.
std::optional<std::int64_t> intField(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double r = std::round(it->get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(r);
    }
    return std::nullopt;
}

bool finalStepField(const json& object) {
    const auto it = object.find("is_final_step");
    if (it == object.end()) return true;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_float()) return it->get<double>() != 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() != 0;
    if (it->is_number_integer()) return it->get<std::int64_t>() != 0;
    return true;
}

std::string_view cluster(std::string_view text, const std::vector<std::size_t>& bounds,
                         std::size_t i) {
    return text.substr(bounds[i], bounds[i + 1] - bounds[i]);
}

bool clusterIsNumber(std::string_view text, const std::vector<std::size_t>& bounds, std::size_t i) {
    std::size_t at = 0;
    return text::isNumber(text::nextCodePoint(cluster(text, bounds, i), at));
}

}  // namespace

std::optional<VisionParsedResponse> VisionResponse::parseVisionResponse(std::string_view rawText) {
    std::string text = removingAll(removingAll(text::repairedUtf8(rawText), "```json"), "```");
    std::string_view body = text::trimmed(text);
    if (const std::size_t open = body.find('{'); open != std::string_view::npos) {
        const std::size_t close = body.rfind('}');
        if (close != std::string_view::npos) {
            if (close < open) return std::nullopt;
            body = body.substr(open, close - open + 1);
        }
    }
    const json object = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return std::nullopt;  // also what a decoding error gives

    VisionParsedResponse parsed;
    if (auto action = stringField(object, "action")) parsed.action = text::lowercased(*action);
    parsed.caption = stringField(object, "caption").value_or("");
    parsed.x = intField(object, "x");
    parsed.y = intField(object, "y");
    parsed.isFinalStep = finalStepField(object);
    parsed.text = stringField(object, "text");
    if (auto dir = stringField(object, "scroll_direction"))
        parsed.scrollDirection = text::lowercased(*dir);
    parsed.stepsEstimate = intField(object, "steps_estimate");
    if (auto stop = stringField(object, "stop_reason")) parsed.stopReason = text::lowercased(*stop);
    return parsed;
}

std::string VisionResponse::truncateCaption(std::string_view rawText) {
    const std::string unbolded = removingAll(text::repairedUtf8(rawText), "**");
    std::string_view text = text::trimmed(unbolded);

    auto bounds = text::graphemeBoundaries(text);
    const std::size_t count = bounds.size() - 1;
    int sentenceEnds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view c = cluster(text, bounds, i);
        bool ends = c == "!" || c == "?";
        if (c == ".") {
            // The point in "3.5" is part of a number; outside the text counts as a space.
            const bool between = i > 0 && i + 1 < count && clusterIsNumber(text, bounds, i - 1) &&
                                 clusterIsNumber(text, bounds, i + 1);
            ends = !between;
        }
        if (ends && ++sentenceEnds == 3) {
            text = text.substr(0, bounds[i + 1]);
            bounds.resize(i + 2);
            break;
        }
    }
    if (bounds.size() - 1 >= 251) return std::string(text.substr(0, bounds[247])) + "...";
    return std::string(text);
}

std::optional<Point> VisionResponse::convertToScreenPoint(std::optional<std::int64_t> px,
                                                          std::optional<std::int64_t> py,
                                                          const VisionMeta& meta) {
    if (!px || !py) return std::nullopt;
    // An empty image has no pixel to map from (the division would give NaN).
    if (meta.pixelWidth <= 0 || meta.pixelHeight <= 0) return std::nullopt;
    const double w = std::trunc(meta.screenFrame.width);
    const double h = std::trunc(meta.screenFrame.height);
    const auto cx = static_cast<double>(std::clamp<std::int64_t>(*px, 0, meta.pixelWidth));
    const auto cy = static_cast<double>(std::clamp<std::int64_t>(*py, 0, meta.pixelHeight));
    return Point{meta.screenFrame.x + cx / static_cast<double>(meta.pixelWidth) * w,
                 meta.screenFrame.y + cy / static_cast<double>(meta.pixelHeight) * h};
}

std::optional<CUAction> VisionResponse::cuAction(
    std::string_view actionName, std::optional<Point> screenPoint,
    const std::optional<std::string>& text, const std::optional<std::string>& scrollDirection) {
    if (actionName == "click" || actionName == "left_click") {
        if (screenPoint) return cu::Click{*screenPoint};
    } else if (actionName == "double_click") {
        if (screenPoint) return cu::DoubleClick{*screenPoint};
    } else if (actionName == "right_click") {
        if (screenPoint) return cu::RightClick{*screenPoint};
    } else if (actionName == "type") {
        if (text) return cu::Type{*text};
    } else if (actionName == "key") {
        if (text) return cu::Key{*text};
    } else if (actionName == "scroll") {
        if (screenPoint) return cu::Scroll{*screenPoint, scrollDirection == "up" ? 3 : -3};
    }
    return std::nullopt;
}

ComputerUseResult VisionResponse::computerUseResult(std::string_view reply,
                                                    const VisionMeta& meta) {
    const StreamedVisionResult parsed = StreamingResponseParser::parse(reply);
    const std::optional<ParsedAction>& pa = parsed.action;

    ComputerUseResult result;
    if (pa) {
        result.screenPoint = convertToScreenPoint(pa->x, pa->y, meta);
        result.action = cuAction(pa->action, result.screenPoint, pa->text, pa->scrollDirection);
        result.isFinalStep = pa->isFinalStep;
        if (pa->bbox) {
            const auto a = convertToScreenPoint(pa->bbox->x1, pa->bbox->y1, meta);
            const auto b = convertToScreenPoint(pa->bbox->x2, pa->bbox->y2, meta);
            // Corners written swapped give a negative size; callers see the box as written.
            if (a && b) result.bbox = Rect{a->x, a->y, b->x - a->x, b->y - a->y};
        }
    } else {
        result.stopReason = "end_turn";
    }
    result.caption = truncateCaption(parsed.caption);
    if (result.caption.empty()) {
        result.caption = result.action ? ActionExecutor::describe(*result.action) : "Right here!";
    }

    if (!result.screenPoint) {
        // The caption may repeat what is on screen or what the user said: its length only.
        nvLogLine(LogLevel::info, LogCategory::reasoning,
                  "Vision streaming: guidance=<" +
                      std::to_string(text::characterCount(result.caption)) + "c>",
                  true);
    } else {
        char point[512];
        std::snprintf(point, sizeof point, " \u2192 screen (%.0f, %.0f)", result.screenPoint->x,
                      result.screenPoint->y);
        nvLogLine(LogLevel::info, LogCategory::reasoning,
                  "Vision streaming: action=" + (pa ? pa->action : std::string("none")) + point);
    }
    return result;
}

}  // namespace nuvrel
