#pragma once
// JSON conventions of nuvrel-cli: snake_case keys, rectangles [x, y, width, height], points
// [x, y], absent values null.

#include <nlohmann/json.hpp>
#include <optional>

#include "core/records/Geometry.h"

namespace nuvrel::cli {

inline nlohmann::json toJson(const Rect& r) {
    return {r.x, r.y, r.width, r.height};
}
inline nlohmann::json toJson(const Point& p) {
    return {p.x, p.y};
}

template <class T>
nlohmann::json optionalJson(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace nuvrel::cli
