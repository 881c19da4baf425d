#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nuvrel {

// A running application as the workspace reports it. On Linux the application id is the
// freedesktop application id (or one derived from WM_CLASS).
struct RunningApplication {
    std::int64_t pid = 0;
    std::optional<std::string> appId;
    std::optional<std::string> displayName;
    bool operator==(const RunningApplication&) const = default;
};

}  // namespace nuvrel
