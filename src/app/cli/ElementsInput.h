#pragma once
// Reads a list of accessibility elements from JSON for the matching commands: an array of
// {"index", "role", "label", "frame": [x, y, w, h], "is_enabled", "role_description",
// "subrole", "is_focused", "is_selected", "value", "placeholder", "parent_label", "depth"}
// (or an object holding that array under "elements"). Missing keys take the extractor's
// defaults; a missing index is the element's position.

#include <istream>
#include <vector>

#include "core/records/AXElementInfo.h"

namespace nuvrel::cli {

// Throws std::runtime_error with a one-line description when the input is not such a list.
std::vector<AXElementInfo> readElements(std::istream& in);

}  // namespace nuvrel::cli
