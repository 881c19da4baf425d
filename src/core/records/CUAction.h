#pragma once
// One action of act mode. Points are in top-left global coordinates.

#include <cstdint>
#include <string>
#include <variant>

#include "core/records/Geometry.h"

namespace nuvrel {
namespace cu {

struct Click {
    Point point;
    bool operator==(const Click&) const = default;
};
struct DoubleClick {
    Point point;
    bool operator==(const DoubleClick&) const = default;
};
struct RightClick {
    Point point;
    bool operator==(const RightClick&) const = default;
};
struct Type {
    std::string text;
    bool operator==(const Type&) const = default;
};
// Key names joined with "+", e.g. "cmd+shift+t".
struct Key {
    std::string combo;
    bool operator==(const Key&) const = default;
};
// Lines; positive scrolls up.
struct Scroll {
    Point point;
    std::int64_t deltaY = 0;
    bool operator==(const Scroll&) const = default;
};

}  // namespace cu

using CUAction =
    std::variant<cu::Click, cu::DoubleClick, cu::RightClick, cu::Type, cu::Key, cu::Scroll>;

}  // namespace nuvrel
