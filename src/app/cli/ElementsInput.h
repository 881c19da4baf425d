#pragma once
// The element list of the matching commands on standard input: a JSON array of elements in
// the format of RecordJsonInput (or an object holding that array under "elements").

#include <vector>

#include "core/records/AXElementInfo.h"

namespace nuvrel::cli {

// Throws std::invalid_argument with a one-line description when the input is not such a list.
std::vector<AXElementInfo> readElementsFromStdin();

}  // namespace nuvrel::cli
