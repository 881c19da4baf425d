#pragma once
// The core's attributes ("AXRole", "AXTitle", "AXChildren", "AXModal" ...) of one element of
// a snapshot. Pure: no bus traffic happens here.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/AccessibilityPort.h"
#include "platform/linux/atspi/AtspiSnapshot.h"

namespace nuvrel::atspi {

using SnapshotRef = std::shared_ptr<const AtspiSnapshot>;

AXElement elementOf(const SnapshotRef& snapshot, int index);
// The snapshot and index an element refers to; null for elements this adapter did not make.
const AtspiSnapshot* snapshotOf(const AXElement& element, int& index);

std::optional<AXValue> readAttribute(const SnapshotRef& snapshot, int index,
                                     std::string_view attribute);

}  // namespace nuvrel::atspi
