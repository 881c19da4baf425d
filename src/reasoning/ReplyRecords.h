#pragma once
// Records of the vision model's reply. Pixel values are in the image that was sent to the
// model (origin top left); VisionMeta maps them back to top-left global screen points.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/CUAction.h"
#include "core/records/Geometry.h"

namespace nuvrel {

// The target element's box as the model wrote it: corners in image pixels, never reordered.
struct BBox {
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    std::int64_t x2 = 0;
    std::int64_t y2 = 0;
    bool operator==(const BBox&) const = default;
};

// The action block of one reply.
struct ParsedAction {
    std::optional<std::int64_t> x;
    std::optional<std::int64_t> y;
    std::string action;                          // lower-cased
    std::optional<std::string> text;             // case kept
    std::optional<std::string> scrollDirection;  // lower-cased
    bool isFinalStep = true;
    std::optional<std::int64_t> stepsEstimate;
    std::optional<BBox> bbox;
    bool operator==(const ParsedAction&) const = default;
};

struct StreamedVisionResult {
    std::string caption;
    std::optional<ParsedAction> action;
    bool operator==(const StreamedVisionResult&) const = default;
};

// A reply that is a JSON object instead of caption + action block.
struct VisionParsedResponse {
    std::optional<std::int64_t> x;
    std::optional<std::int64_t> y;
    std::string action = "none";  // lower-cased
    std::optional<std::string> text;
    std::optional<std::string> scrollDirection;  // lower-cased
    std::string caption;
    bool isFinalStep = true;
    std::optional<std::int64_t> stepsEstimate;
    std::optional<std::string> stopReason;  // lower-cased
    bool operator==(const VisionParsedResponse&) const = default;
};

// Geometry of one request: the screen area the image shows and the size the image was sent at.
struct VisionMeta {
    Rect screenFrame;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    bool operator==(const VisionMeta&) const = default;
};

// What one streamed reply amounts to, in screen points.
struct ComputerUseResult {
    std::optional<Point> screenPoint;
    std::string caption;  // never empty
    std::optional<CUAction> action;
    std::optional<std::string> stopReason;  // "end_turn" when the reply had no usable action
    bool isFinalStep = true;
    std::optional<Rect> bbox;
    bool operator==(const ComputerUseResult&) const = default;
};

}  // namespace nuvrel
