#pragma once
// Making a tree's extents global where the toolkit reports them relative to its windows: GTK 4
// everywhere, and every toolkit on a native Wayland surface (no Wayland client knows where its
// window is). The window system's placement of the application's windows comes in as data;
// this is the one place a read tree passes through before its extents are used. Pure.

#include <functional>
#include <string_view>
#include <vector>

#include "core/records/Geometry.h"
#include "platform/linux/atspi/AtspiGtk4.h"
#include "platform/linux/atspi/AtspiSnapshot.h"

namespace nuvrel::atspi {

// The read tree (breadth-first) with extents in global coordinates: GTK 4 trees narrowed by
// narrowGtk4Tree; with `everyToolkit` (a Wayland desktop), trees of an application whose windows
// are window-relative placed by placeWindowRelativeTree; any other tree (X11 toolkits report
// global extents) unchanged. `windows` is asked only when a tree needs it.
std::vector<AtspiNode> placeTree(std::vector<AtspiNode> nodes, std::string_view toolkit,
                                 std::string_view toolkitVersion,
                                 const std::function<std::vector<WindowPlacement>()>& windows,
                                 bool everyToolkit);

// Each window (a child of the application) is matched to a window-relative placement — the
// same title first, then the closest size — and its subtree moved by the placement's origin.
// A window that reports more than the placement holds draws a client-side shadow around its
// content (GTK 3 on a floating window): its first child with extents starts where the content
// does, and that offset is taken off. The window itself takes the placement's bounds; a window
// without a placement keeps its elements without extents, since they would land near the
// screen's corner.
std::vector<AtspiNode> placeWindowRelativeTree(std::vector<AtspiNode> nodes,
                                               const std::vector<WindowPlacement>& windows);

void shiftExtents(AtspiNode& node, Point by);
void dropExtents(AtspiNode& node);

}  // namespace nuvrel::atspi
