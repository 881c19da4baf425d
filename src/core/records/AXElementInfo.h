#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/ElementRole.h"
#include "core/records/Geometry.h"

namespace nuvrel {

// One element of the frontmost application's accessibility tree, as the extractor records it.
struct AXElementInfo {
    std::int64_t index = 0;  // position in one extraction's list, from 0
    ElementRole role;        // none when the element has none
    std::string label;       // title, else description; never empty when recorded
    Rect frame;              // top-left global coordinates
    bool isEnabled = true;
    std::string roleDescription;
    ElementSubrole subrole;
    bool isFocused = false;
    bool isSelected = false;
    std::optional<std::string> value;  // trimmed, cut to 50 characters + "..."
    std::optional<std::string> placeholder;
    std::optional<std::string> parentLabel;
    std::int64_t depth = 0;  // the application element is 0

    bool operator==(const AXElementInfo&) const = default;
};

}  // namespace nuvrel
