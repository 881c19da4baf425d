#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/runtime/Time.h"

namespace nuvrel {

// One turn as handed to the prompt builder.
struct SessionMessage {
    std::string role;
    std::string content;
    TimePoint timestamp;
    bool operator==(const SessionMessage&) const = default;
};

// One remembered turn.
struct SessionEntry {
    std::string role;                            // "user" or "assistant"
    std::optional<std::string> query;            // user entries
    std::optional<std::string> resolvedElement;  // assistant entries
    std::optional<std::int64_t> tier;
    std::optional<double> confidence;
    std::optional<std::string> feedback;  // "good", "bad" or "implicit_bad"
    TimePoint timestamp;

    SessionMessage asSessionMessage() const;
};

}  // namespace nuvrel
