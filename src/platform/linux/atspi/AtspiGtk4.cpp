#include "platform/linux/atspi/AtspiGtk4.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiPlacement.h"
#include "platform/linux/atspi/AtspiRoleMap.h"

namespace nuvrel::atspi {
namespace {

// Margins larger than this are no margin of the same window.
constexpr double kMaxMargin = 200;

std::optional<Rect> overlap(const Rect& a, const Rect& b) {
    const double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const double right = std::min(a.maxX(), b.maxX()), bottom = std::min(a.maxY(), b.maxY());
    if (right <= x || bottom <= y) return std::nullopt;
    return Rect{x, y, right - x, bottom - y};
}

// Whether `node` may be the content of a popover or popup menu, which GTK 4 draws on a surface
// of its own: its role says so, or its class name does (GTK 4 names unlabelled widgets after
// their class).
bool mayBePopover(const AtspiNode& node) {
    if (node.role == Role::menu || node.role == Role::popupMenu) return true;
    const std::string_view name = node.name;
    return name.starts_with("GtkPopover") && name != "GtkPopoverMenuBar" &&
           name != "GtkPopoverContent";
}

// The unclaimed popup surface of exactly `size`, claimed now; null when there is none.
const WindowPlacement* claimPopup(const Size& size, const std::vector<WindowPlacement>& windows,
                                  std::vector<char>& claimed) {
    for (std::size_t k = 0; k < windows.size(); ++k) {
        const auto& w = windows[k];
        if (!w.popup || claimed[k] || w.bounds.width != size.width ||
            w.bounds.height != size.height)
            continue;
        claimed[k] = 1;
        return &w;
    }
    return nullptr;
}

}  // namespace

bool isGtk4(std::string_view toolkitName, std::string_view version) {
    return toolkitName == "GTK" && version.substr(0, 2) == "4.";
}

bool isClassName(std::string_view name) {
    for (std::string_view prefix : {"Gtk", "Adw"}) {
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        if (!std::isupper(static_cast<unsigned char>(name[prefix.size()]))) continue;
        return std::all_of(name.begin(), name.end(),
                           [](unsigned char c) { return std::isalnum(c) != 0; });
    }
    return false;
}

std::optional<Gtk4Window> placeGtk4Window(const Size& reported, const std::string& title,
                                          const std::vector<WindowPlacement>& windows) {
    const WindowPlacement* best = nullptr;
    auto rank = [&](const WindowPlacement& w) {
        const double spare =
            (w.bounds.width - reported.width) + (w.bounds.height - reported.height);
        return std::pair{!title.empty() && w.title == title ? 0 : 1, spare};
    };
    // A tiling compositor may give a window less room than its smallest size and cut off what
    // does not fit: the window then starts at the placement's corner.
    const double least = -kMaxMargin;
    for (const auto& w : windows) {
        if (w.popup) continue;
        const double dw = w.bounds.width - reported.width;
        const double dh = w.bounds.height - reported.height;
        const double smallest = w.windowRelative ? least : 0;
        if (dw < smallest || dh < smallest || dw > kMaxMargin || dh > kMaxMargin) continue;
        if (!best || rank(w) < rank(*best)) best = &w;
    }
    if (!best) return std::nullopt;
    const Rect& b = best->bounds;
    return Gtk4Window{b,
                      {b.x + std::max(0.0, std::floor((b.width - reported.width) / 2)),
                       b.y + std::max(0.0, std::floor((b.height - reported.height) / 2))}};
}

std::vector<char> inHiddenPages(const std::vector<AtspiNode>& nodes) {
    std::unordered_set<std::string> controlled, selected;
    for (const auto& n : nodes) {
        for (const auto& page : n.controls) {
            controlled.insert(page);
            if (State::has(n.states, State::selected)) selected.insert(page);
        }
    }
    std::vector<char> hidden(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const int parent = nodes[i].parent;
        hidden[i] = (parent >= 0 && static_cast<std::size_t>(parent) < i && hidden[parent]) ||
                    (controlled.count(nodes[i].path) && !selected.count(nodes[i].path));
    }
    return hidden;
}

std::vector<AtspiNode> narrowGtk4Tree(const std::vector<AtspiNode>& nodes,
                                      const std::vector<WindowPlacement>& windows) {
    if (nodes.empty()) return {};
    const auto hidden = inHiddenPages(nodes);

    const std::size_t count = nodes.size();
    std::vector<char> kept(count, 0);
    // Per node: the area it may show in (its window and ancestors, window-relative), and the
    // global origin of its window when known.
    std::vector<std::optional<Rect>> clip(count);
    std::vector<std::optional<Point>> origin(count);
    std::vector<std::optional<Rect>> windowBounds(count);
    std::vector<char> claimed(windows.size(), 0);
    kept[0] = 1;
    // Breadth-first order puts every parent before its children.
    for (std::size_t i = 1; i < count; ++i) {
        const AtspiNode& n = nodes[i];
        if (n.parent < 0 || static_cast<std::size_t>(n.parent) >= i || !kept[n.parent]) continue;
        const auto own = usableExtents(n);
        if (n.parent == 0) {
            kept[i] = 1;
            if (!own) continue;
            clip[i] = Rect{0, 0, own->width, own->height};
            if (auto placed = placeGtk4Window(own->size(), n.name, windows)) {
                origin[i] = placed->origin;
                windowBounds[i] = placed->bounds;
                // What the compositor cut off is not on screen.
                clip[i] = Rect{0, 0, std::min(own->width, placed->bounds.width),
                               std::min(own->height, placed->bounds.height)};
            }
            continue;
        }
        if (hidden[i]) continue;
        // An open popover reports extents near the widget it pops up from, but shows on a
        // surface of its own: its subtree moves there, and shows within that surface wherever
        // its parent is.
        if ((n.interfaces & Iface::component) && own && mayBePopover(n)) {
            if (const auto* surface = claimPopup(own->size(), windows, claimed)) {
                origin[i] = Point{surface->bounds.x - own->x, surface->bounds.y - own->y};
                clip[i] = *own;
                kept[i] = 1;
                continue;
            }
        }
        clip[i] = clip[n.parent];
        origin[i] = origin[n.parent];
        if (!(n.interfaces & Iface::component)) {
            kept[i] = 1;
            continue;
        }
        if (!own || !clip[i]) continue;
        clip[i] = overlap(*own, *clip[i]);
        kept[i] = clip[i].has_value();
    }

    std::vector<int> renumbered(count, -1);
    std::vector<AtspiNode> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!kept[i]) continue;
        renumbered[i] = static_cast<int>(out.size());
        AtspiNode node = nodes[i];
        node.children.clear();
        if (isClassName(node.name)) node.name.clear();
        if (windowBounds[i]) {
            const Rect& b = *windowBounds[i];
            node.x = static_cast<std::int32_t>(b.x);
            node.y = static_cast<std::int32_t>(b.y);
            node.width = static_cast<std::int32_t>(b.width);
            node.height = static_cast<std::int32_t>(b.height);
        } else if (i > 0) {
            if (origin[i] && usableExtents(node)) {
                shiftExtents(node, *origin[i]);
            } else {
                dropExtents(node);
            }
        }
        if (i > 0) node.parent = renumbered[nodes[i].parent];
        if (node.parent >= 0) out[node.parent].children.push_back(renumbered[i]);
        out.push_back(std::move(node));
    }
    return out;
}

}  // namespace nuvrel::atspi
