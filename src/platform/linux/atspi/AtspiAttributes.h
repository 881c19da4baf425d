#pragma once
// The typed node of one element of a snapshot. Pure: no bus traffic happens here.

#include <memory>
#include <optional>

#include "platform/AccessibilityPort.h"
#include "platform/linux/atspi/AtspiSnapshot.h"

namespace nuvrel::atspi {

using SnapshotRef = std::shared_ptr<const AtspiSnapshot>;

AXElement elementOf(const SnapshotRef& snapshot, int index);
// The snapshot and index an element refers to; null for elements this adapter did not make.
const AtspiSnapshot* snapshotOf(const AXElement& element, int& index);

// Absent for an index outside the snapshot.
std::optional<AccessibleNode> readNode(const SnapshotRef& snapshot, int index);

}  // namespace nuvrel::atspi
