#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/Geometry.h"

namespace nuvrel {

// How an answer was found. The numbers are what the backend, the session log and nuvrel-cli's
// JSON carry.
enum class Tier : std::int64_t { greeting = -1, learnedMapping = 0, vision = 3 };

constexpr std::int64_t tierNumber(Tier tier) {
    return static_cast<std::int64_t>(tier);
}

// The answer to one question or workflow step.
struct ResolvedHighlight {
    Rect screenRect;  // all zero when there is nothing to point at
    std::string caption;
    double confidence = 0;
    Tier tier = Tier::vision;
    bool isFinalStep = true;
    std::optional<std::string> stepDescription;
    std::optional<std::int64_t> currentStep;
    std::optional<std::int64_t> totalStepsEstimate;
    std::optional<std::string> guidanceText;
    std::optional<std::string> resolvedElementLabel;
    std::optional<std::string> resolvedElementRole;

    bool operator==(const ResolvedHighlight&) const = default;
};

}  // namespace nuvrel
