#include "platform/linux/atspi/AtspiPlacement.h"

#include <cmath>
#include <optional>

#include "platform/linux/atspi/AtspiRoleMap.h"

namespace nuvrel::atspi {
namespace {

// A shadow wider than this is no shadow of the same window.
constexpr double kMaxShadow = 200;

// The placement for a window reporting `reported` (its own extents) and `title`: the same
// title first, then the least difference in size; only placements the window fills exactly or
// with a shadow around them.
const WindowPlacement* choosePlacement(const Rect& reported, const std::string& title,
                                       const std::vector<WindowPlacement>& windows,
                                       const std::vector<char>& claimed) {
    const WindowPlacement* best = nullptr;
    std::size_t bestIndex = 0;
    auto rank = [&](const WindowPlacement& w) {
        const double spare =
            (reported.width - w.bounds.width) + (reported.height - w.bounds.height);
        return std::pair{!title.empty() && w.title == title ? 0 : 1, spare};
    };
    for (std::size_t k = 0; k < windows.size(); ++k) {
        const auto& w = windows[k];
        if (w.popup || !w.windowRelative || claimed[k]) continue;
        const double dw = reported.width - w.bounds.width;
        const double dh = reported.height - w.bounds.height;
        if (dw < 0 || dh < 0 || dw > kMaxShadow || dh > kMaxShadow) continue;
        if (!best || rank(w) < rank(*best)) {
            best = &w;
            bestIndex = k;
        }
    }
    if (best) return &windows[bestIndex];
    return nullptr;
}

// Where the window's content starts in its own coordinates: the first child's origin when the
// window reports a shadow around the content, else the window's own origin.
Point contentStart(const std::vector<AtspiNode>& nodes, const AtspiNode& window, const Rect& own,
                   const Rect& placed) {
    if (own.width == placed.width && own.height == placed.height) return own.origin();
    for (int child : window.children) {
        if (child <= 0 || child >= static_cast<int>(nodes.size())) continue;
        if (auto extents = usableExtents(nodes[child]))
            if (extents->x >= own.x && extents->y >= own.y) return extents->origin();
    }
    // No child to tell: the shadow taken as even on every side.
    return {own.x + std::floor((own.width - placed.width) / 2),
            own.y + std::floor((own.height - placed.height) / 2)};
}

}  // namespace

void shiftExtents(AtspiNode& node, Point by) {
    node.x = static_cast<std::int32_t>(std::lround(*node.x + by.x));
    node.y = static_cast<std::int32_t>(std::lround(*node.y + by.y));
}

void dropExtents(AtspiNode& node) {
    node.x.reset();
    node.y.reset();
    node.width.reset();
    node.height.reset();
}

std::vector<AtspiNode> placeWindowRelativeTree(std::vector<AtspiNode> nodes,
                                               const std::vector<WindowPlacement>& windows) {
    std::vector<std::optional<Point>> origin(nodes.size());
    std::vector<char> claimed(windows.size(), 0);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        AtspiNode& n = nodes[i];
        const int parent = n.parent;
        if (parent > 0 && static_cast<std::size_t>(parent) < i) {
            origin[i] = origin[parent];
        } else if (parent == 0) {
            const auto own = usableExtents(n);
            const WindowPlacement* placed =
                own ? choosePlacement(*own, n.name, windows, claimed) : nullptr;
            if (placed) {
                claimed[static_cast<std::size_t>(placed - windows.data())] = 1;
                const Point start = contentStart(nodes, n, *own, placed->bounds);
                origin[i] = Point{placed->bounds.x - start.x, placed->bounds.y - start.y};
                n.x = static_cast<std::int32_t>(std::lround(placed->bounds.x));
                n.y = static_cast<std::int32_t>(std::lround(placed->bounds.y));
                n.width = static_cast<std::int32_t>(std::lround(placed->bounds.width));
                n.height = static_cast<std::int32_t>(std::lround(placed->bounds.height));
                continue;
            }
        }
        if (parent < 0) continue;
        if (origin[i] && usableExtents(n)) {
            shiftExtents(n, *origin[i]);
        } else {
            dropExtents(n);
        }
    }
    return nodes;
}

std::vector<AtspiNode> placeTree(std::vector<AtspiNode> nodes, std::string_view toolkit,
                                 std::string_view toolkitVersion,
                                 const std::function<std::vector<WindowPlacement>()>& windows,
                                 bool everyToolkit) {
    if (nodes.empty()) return nodes;
    auto placements = [&] { return windows ? windows() : std::vector<WindowPlacement>{}; };
    if (isGtk4(toolkit, toolkitVersion)) return narrowGtk4Tree(nodes, placements());
    if (!everyToolkit) return nodes;
    const auto placed = placements();
    for (const auto& w : placed)
        if (w.windowRelative && !w.popup) return placeWindowRelativeTree(std::move(nodes), placed);
    return nodes;
}

}  // namespace nuvrel::atspi
