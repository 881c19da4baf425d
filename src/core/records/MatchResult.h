#pragma once

#include <string>

#include "core/records/AXElementInfo.h"

namespace nuvrel {

// The best element for a text; score is at least 0.7 whenever one is returned.
struct MatchResult {
    AXElementInfo element;
    double score = 0;
    std::string caption;

    bool operator==(const MatchResult&) const = default;
};

}  // namespace nuvrel
