#pragma once
// Points given on the command line as "X,Y".

#include <optional>
#include <string_view>

#include "core/records/Geometry.h"

namespace nuvrel::cli {

// "X,Y" with two finite decimal numbers and nothing else; absent otherwise.
std::optional<Point> parsePointArgument(std::string_view text);

}  // namespace nuvrel::cli
