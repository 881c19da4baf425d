#pragma once
// The one table from AT-SPI roles and states to the core's roles, subroles and role
// descriptions, and the rule that treats AT-SPI's placeholder extents as missing.

#include <optional>
#include <string>

#include "core/records/ElementRole.h"
#include "core/records/Geometry.h"
#include "platform/linux/atspi/AtspiSnapshot.h"

namespace nuvrel::atspi {

struct RoleInfo {
    ElementRole role;
    ElementSubrole subrole;
    std::string roleDescription;  // "button"
};

// The core's role of node `index` (context: parent role, children, top-level position).
RoleInfo roleOf(const AtspiSnapshot& snapshot, int index);

// Frame of a node in top-left global coordinates; absent for AT-SPI's stand-ins for "no
// extents": x or y at INT32_MIN (GTK, hidden widgets), a width or height of 0 or less (Qt's
// 0x0, Firefox's -1x-1).
std::optional<Rect> usableExtents(const AtspiNode& node);

// Whether a node is the browser's address field (Firefox: "Search or enter address", Chromium:
// "Address and search bar").
bool isAddressField(const AtspiNode& node);

// Whether the text of a node is worth reading as its value (never for password fields).
bool readsText(const AtspiNode& node);

}  // namespace nuvrel::atspi
