#include "reasoning/StreamingResponseParser.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Characters.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "core/text/Utf8.h"
#include "core/text/Words.h"
#include "reasoning/VisionResponse.h"

namespace nuvrel::StreamingResponseParser {
namespace {

constexpr std::string_view kLogPrefix = "StreamingResponseParser: ";

// Written whole rather than through printf, so a NUL byte in a reply cannot cut the line short.
void logRejection(std::string_view what, std::string_view detail) {
    std::string line;
    line.reserve(kLogPrefix.size() + what.size() + detail.size());
    line.append(kLogPrefix).append(what).append(detail);
    nvLogLine(LogLevel::warning, LogCategory::reasoning, line);
}

// A line of the reply may hold text to type or read off the screen: only its length is logged.
void logRejectedLine(std::string_view what, std::string_view line) {
    nvLogLine(LogLevel::warning, LogCategory::reasoning,
              std::string(kLogPrefix) + std::string(what) + "<" +
                  std::to_string(text::characterCount(line)) + "c>",
              true);
}

struct KeyHit {
    std::string_view key;  // with its "="
    std::size_t start = 0;
};

std::vector<KeyHit> keyHits(std::string_view line) {
    std::vector<KeyHit> hits;
    for (std::string_view key : knownKeys) {
        std::size_t from = 0;
        for (std::size_t at; (at = line.find(key, from)) != std::string_view::npos;
             from = at + key.size()) {
            // "x=" inside "bbox=" is not a key; only the line start or white space may precede.
            if (at == 0 || text::isWhitespace(text::codePointBefore(line, at))) {
                hits.push_back({key, at});
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const KeyHit& a, const KeyHit& b) { return a.start < b.start; });
    return hits;
}

// "caption", "X" or "größe" before the "=" look like a key; "a b" or "Note:" are prose.
bool isIdentifierLike(std::string_view text) {
    const auto bounds = text::graphemeBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (cluster == "_") continue;
        std::size_t at = 0;
        if (!text::isLetterOrNumber(text::nextCodePoint(cluster, at))) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes "-" but not "+", so the plus sign is dropped before it reads.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<ParsedAction> parseActionBlock(std::string_view rawBlock) {
    const std::string block = text::repairedUtf8(rawBlock);
    std::vector<std::string_view> lines;
    for (std::string_view piece : text::splitLines(block)) {
        piece = text::trimmedSpaces(piece);
        if (!piece.empty()) lines.push_back(piece);
    }
    if (lines.empty()) return std::nullopt;

    std::map<std::string, std::string, std::less<>> values;
    for (std::string_view line : lines) {
        const auto hits = keyHits(line);
        if (hits.empty()) {
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos || eq == 0) continue;
            if (isIdentifierLike(line.substr(0, eq))) {
                logRejectedLine("rejecting unknown key on line: ", line);
                return std::nullopt;
            }
            continue;  // prose that happens to contain "="
        }
        if (hits.size() > 1) {
            logRejectedLine("rejecting multi-key line: ", line);
            return std::nullopt;
        }
        const KeyHit& hit = hits.front();
        if (hit.start != 0) {
            logRejectedLine("rejecting line with prefix before key: ", line);
            return std::nullopt;
        }
        const std::string_view value = text::trimmedSpaces(line.substr(hit.key.size()));
        if (value.empty()) {
            logRejection("rejecting empty value for key: ", hit.key);
            return std::nullopt;
        }
        const std::string_view name = hit.key.substr(0, hit.key.size() - 1);
        if (values.contains(name)) {
            logRejection("rejecting duplicate key: ", name);
            return std::nullopt;
        }
        values.emplace(std::string(name), std::string(value));
    }

    const auto find = [&](std::string_view name) -> const std::string* {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };

    const std::string* action = find("action");
    if (!action) return std::nullopt;

    ParsedAction parsed;
    parsed.action = text::lowercased(*action);

    struct IntegerField {
        std::string_view name;
        std::optional<std::int64_t> ParsedAction::*field;
    };
    for (const IntegerField& f :
         {IntegerField{"x", &ParsedAction::x}, IntegerField{"y", &ParsedAction::y},
          IntegerField{"steps_estimate", &ParsedAction::stepsEstimate}}) {
        const std::string* raw = find(f.name);
        if (!raw) continue;
        const auto number = parseInteger(*raw);
        if (!number) {
            logRejection("rejecting non-int " + std::string(f.name) + "=", *raw);
            return std::nullopt;
        }
        parsed.*f.field = number;
    }

    if (const std::string* raw = find("is_final_step")) {
        const std::string lowered = text::lowercased(*raw);
        if (lowered == "true") {
            parsed.isFinalStep = true;
        } else if (lowered == "false") {
            parsed.isFinalStep = false;
        } else {
            logRejection("rejecting non-bool is_final_step=", *raw);
            return std::nullopt;
        }
    }

    if (const std::string* raw = find("bbox")) {
        std::vector<std::int64_t> corners;
        bool wellFormed = true;
        std::string_view rest = *raw;
        while (wellFormed && !rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view piece = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (piece.empty()) continue;  // "10,,20" has an empty piece, which is dropped
            const auto number = parseInteger(text::trimmedSpaces(piece));
            if (!number || corners.size() == 4)
                wellFormed = false;
            else
                corners.push_back(*number);
        }
        if (!wellFormed || corners.size() != 4) {
            logRejection("rejecting malformed bbox=", *raw);
            return std::nullopt;
        }
        parsed.bbox = BBox{corners[0], corners[1], corners[2], corners[3]};
    }

    if (const std::string* text = find("text")) parsed.text = *text;
    if (const std::string* dir = find("scroll_direction")) {
        parsed.scrollDirection = text::lowercased(*dir);
    }
    return parsed;
}

std::optional<StreamedVisionResult> parseJSONFallback(std::string_view text) {
    const auto parsed = VisionResponse::parseVisionResponse(text);
    if (!parsed) return std::nullopt;
    StreamedVisionResult result{parsed->caption, std::nullopt};
    if (parsed->action != "none" || parsed->x) {
        result.action = ParsedAction{parsed->x,
                                     parsed->y,
                                     parsed->action,
                                     parsed->text,
                                     parsed->scrollDirection,
                                     parsed->isFinalStep,
                                     parsed->stepsEstimate,
                                     std::nullopt};
    }
    return result;
}

StreamedVisionResult parse(std::string_view rawText) {
    const std::string text = text::repairedUtf8(rawText);
    const std::string_view whole = text::trimmed(text);
    if (!whole.empty() && whole.front() == '{') {
        if (auto fromJSON = parseJSONFallback(whole)) return *std::move(fromJSON);
    }
    const std::size_t marker = text.find(actionMarker);
    if (marker == std::string::npos) return {std::string(whole), std::nullopt};
    const std::string_view caption = text::trimmed(std::string_view(text).substr(0, marker));
    const std::string_view block =
        text::trimmed(std::string_view(text).substr(marker + actionMarker.size()));
    return {std::string(caption), parseActionBlock(block)};
}

}  // namespace nuvrel::StreamingResponseParser
