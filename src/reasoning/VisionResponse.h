#pragma once
// The reply-reading half of the vision client: the JSON-object reply, the display caption, the
// pixel-to-screen mapping, the executable action and the assembled result of one reply. All
// static and pure (the assembly writes one log line), so the parser commands, the fuzzer and the
// vision client share them.

#include <optional>
#include <string>
#include <string_view>

#include "reasoning/ReplyRecords.h"

namespace nuvrel {

struct VisionResponse {
    using VisionParsedResponse = nuvrel::VisionParsedResponse;
    using ComputerUseResult = nuvrel::ComputerUseResult;

    // Reply text (possibly fenced as ```json) -> the fields of its JSON object, or none when
    // it holds no JSON object. Never logs.
    static std::optional<VisionParsedResponse> parseVisionResponse(std::string_view text);

    // At most three sentences and at most 250 user-perceived characters, bold markers removed.
    static std::string truncateCaption(std::string_view text);

    // Image pixels -> top-left global screen point; absent when a coordinate is absent (or the
    // image size is not positive). Pixels outside the image are clamped to its edges.
    static std::optional<Point> convertToScreenPoint(std::optional<std::int64_t> px,
                                                     std::optional<std::int64_t> py,
                                                     const VisionMeta& meta);

    // The executable action for a parsed action name, or none when the name is unknown or what
    // it needs (point or text) is missing.
    static std::optional<CUAction> cuAction(std::string_view actionName,
                                            std::optional<Point> screenPoint,
                                            const std::optional<std::string>& text,
                                            const std::optional<std::string>& scrollDirection);

    // The complete reply of one request -> what the router gets back. Logs one line.
    static ComputerUseResult computerUseResult(std::string_view reply, const VisionMeta& meta);
};

}  // namespace nuvrel
