#pragma once
// Absolute pointer positions for the virtual pointer: the compositor spreads an absolute motion
// over the box around all outputs, so a global point becomes an offset in that box together
// with the box's size.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/WindowSystemPort.h"

namespace nuvrel::wl {

struct AbsolutePosition {
    std::uint32_t x = 0, y = 0;
    std::uint32_t xExtent = 0, yExtent = 0;
    bool operator==(const AbsolutePosition&) const = default;
};

// `at` in the box around `screens` (layout coordinates), clamped inside it; nothing without
// screens of any size.
std::optional<AbsolutePosition> absolutePosition(const std::vector<ScreenInfo>& screens, Point at);

}  // namespace nuvrel::wl
