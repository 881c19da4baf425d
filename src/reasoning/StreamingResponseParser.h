#pragma once
// Reads the model's complete reply: a caption for the user, optionally followed by the marker
// line "---ACTION---" and a block of key=value lines naming the next action. A reply that is a
// JSON object is accepted too. Stateless; never throws. The block parser is strict: one bad
// line discards the whole block (the caption survives) and writes exactly one log line.

#include <array>
#include <optional>
#include <string_view>

#include "reasoning/ReplyRecords.h"

namespace nuvrel::StreamingResponseParser {

inline constexpr std::string_view actionMarker = "---ACTION---";

// The keys accepted inside the block, each with its "=", in the order hits are collected.
inline constexpr std::array<std::string_view, 8> knownKeys = {
    "x=",   "y=", "action=", "is_final_step=", "text=", "scroll_direction=", "steps_estimate=",
    "bbox="};

// Complete reply text -> caption and optional action.
StreamedVisionResult parse(std::string_view text);

// The text after the marker -> the action, or none (see the log for why).
std::optional<ParsedAction> parseActionBlock(std::string_view block);

// A reply that starts with "{" -> caption and action from the JSON object, or none when the
// reply is not such an object.
std::optional<StreamedVisionResult> parseJSONFallback(std::string_view text);

// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace nuvrel::StreamingResponseParser
