#include "app/cli/PointArgument.h"

#include <charconv>
#include <cmath>

namespace nuvrel::cli {
namespace {

std::optional<double> parseFinite(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Point> parsePointArgument(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = parseFinite(text.substr(0, comma));
    const auto y = parseFinite(text.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

}  // namespace nuvrel::cli
