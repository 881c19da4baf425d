#pragma once
// What the interaction log records about one answered question, built from the press-time
// capture and the router's result.

#include <cstdint>
#include <optional>
#include <string>

#include "backend/SupabaseLogger.h"
#include "core/records/AppContext.h"
#include "core/records/ResolvedHighlight.h"

namespace nuvrel {

struct InteractionRecord {
    std::optional<std::string> caption;
    std::optional<double> confidence;
    std::optional<std::int64_t> tier;
    bool isMultiStep = false;
    std::optional<std::int64_t> stepCount;
    SupabaseLogger::InteractionContext context;

    // The three cases of an answer: none, guidance only, a located element (whose shown
    // caption starts with "Step 1: " when more steps follow).
    static InteractionRecord make(const std::string& appId, const AppContext& appContext,
                                  std::int64_t elementCount,
                                  const std::optional<ResolvedHighlight>& result);
};

}  // namespace nuvrel
