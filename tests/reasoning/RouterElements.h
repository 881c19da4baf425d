#pragma once
// Small element fixtures for the router's tests.

#include <string>

#include "core/records/AXElementInfo.h"

namespace nuvrel::test {

inline AXElementInfo element(ElementRole role, std::string label, Rect frame = {0, 0, 40, 20},
                             std::int64_t index = 0) {
    AXElementInfo e;
    e.index = index;
    e.role = std::move(role);
    e.label = std::move(label);
    e.frame = frame;
    return e;
}

}  // namespace nuvrel::test
