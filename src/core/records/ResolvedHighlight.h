#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/Geometry.h"

namespace nuvrel {

// The answer to one question or workflow step.
struct ResolvedHighlight {
    Rect screenRect;                      // all zero when there is nothing to point at
    std::string caption;
    double confidence = 0;
    std::int64_t tier = 3;                // -1 greeting, 0 learned mapping, 3 vision model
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
