#pragma once
// What one question is answered against: the active window's picture, the frontmost
// application's elements, its identity and its description.

#include <optional>
#include <string>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/records/CapturedScreen.h"

namespace nuvrel {

struct CaptureContext {
    std::optional<CapturedScreen> screenshot;  // absent when capturing failed
    std::vector<AXElementInfo> elements;
    std::string appId;  // "unknown" without a frontmost application or identity
    AppContext appContext;
};

}  // namespace nuvrel
