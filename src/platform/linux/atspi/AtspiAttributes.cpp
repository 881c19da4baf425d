#include "platform/linux/atspi/AtspiAttributes.h"

#include <algorithm>

#include "platform/linux/atspi/AtspiConstants.h"
#include "platform/linux/atspi/AtspiRoleMap.h"

namespace nuvrel::atspi {
namespace {

bool isToggle(std::uint32_t role) {
    return role == Role::checkBox || role == Role::toggleButton || role == Role::radioButton ||
           role == Role::checkMenuItem || role == Role::radioMenuItem;
}

// The application's windows, the active one first (window lists are front first everywhere).
std::vector<int> windowsFrontFirst(const AtspiSnapshot& s) {
    std::vector<int> windows = s.nodes[0].children;
    std::stable_partition(windows.begin(), windows.end(),
                          [&](int i) { return State::has(s.nodes[i].states, State::active); });
    return windows;
}

std::vector<AXElement> elements(const SnapshotRef& s, const std::vector<int>& indices) {
    std::vector<AXElement> out;
    out.reserve(indices.size());
    for (int i : indices) out.push_back(elementOf(s, i));
    return out;
}

bool windowIsModal(const AtspiSnapshot& s, int index) {
    const AtspiNode& node = s.nodes[index];
    if (State::has(node.states, State::modal)) return true;
    const auto& hint = s.activeWindow;
    // Toolkits rarely set MODAL; the window manager's modal state or dialog type of the active
    // window say the same.
    return hint && (hint->modal || hint->dialog) && State::has(node.states, State::active);
}

}  // namespace

AXElement elementOf(const SnapshotRef& snapshot, int index) {
    return {static_cast<std::uint64_t>(index) + 1, snapshot};
}

const AtspiSnapshot* snapshotOf(const AXElement& element, int& index) {
    if (!element.valid() || !element.context) return nullptr;
    auto* s = static_cast<const AtspiSnapshot*>(element.context.get());
    if (s->magic != AtspiSnapshot::kMagic || element.id > s->nodes.size()) return nullptr;
    index = static_cast<int>(element.id - 1);
    return s;
}

std::optional<AXValue> readAttribute(const SnapshotRef& snapshot, int index,
                                     std::string_view attr) {
    if (!snapshot || index < 0 || index >= static_cast<int>(snapshot->nodes.size()))
        return std::nullopt;
    const AtspiSnapshot& s = *snapshot;
    const AtspiNode& node = s.nodes[index];
    const bool isApp = index == 0;
    const bool isWindow = node.parent == 0;

    if (attr == "AXRole") return axRoleOf(s, index).role;
    if (attr == "AXSubrole") {
        auto sub = axRoleOf(s, index).subrole;
        if (sub.empty()) return std::nullopt;
        return sub;
    }
    if (attr == "AXRoleDescription") return axRoleOf(s, index).roleDescription;
    if (attr == "AXTitle") {
        // GTK windows with a header bar have no accessible name; the window manager has it.
        if (node.name.empty() && isWindow && State::has(node.states, State::active) &&
            s.activeWindow && s.activeWindow->title && !s.activeWindow->title->empty()) {
            return *s.activeWindow->title;
        }
        if (node.name.empty()) return std::nullopt;
        return node.name;
    }
    if (attr == "AXDescription") {
        if (node.description.empty()) return std::nullopt;
        return node.description;
    }
    if (attr == "AXEnabled") {
        if (isApp) return true;
        return State::has(node.states, State::enabled) || State::has(node.states, State::sensitive);
    }
    if (attr == "AXFocused") return State::has(node.states, State::focused);
    if (attr == "AXSelected") return State::has(node.states, State::selected);
    if (attr == "AXValue") {
        if (node.text) return *node.text;
        if (isToggle(node.role)) return State::has(node.states, State::checked) ? 1.0 : 0.0;
        if (node.value) return *node.value;
        return std::nullopt;
    }
    if (attr == "AXPlaceholderValue") {
        if (!node.placeholder) return std::nullopt;
        return *node.placeholder;
    }
    if (attr == "AXPosition" || attr == "AXSize") {
        auto frame = usableExtents(node);
        if (!frame) return std::nullopt;
        if (attr == "AXPosition") return frame->origin();
        return frame->size();
    }
    if (attr == "AXChildren") {
        return elements(snapshot, isApp ? windowsFrontFirst(s) : node.children);
    }
    if (attr == "AXParent") {
        if (node.parent < 0) return std::nullopt;
        return elementOf(snapshot, node.parent);
    }
    if (isApp && attr == "AXWindows") return elements(snapshot, windowsFrontFirst(s));
    if (isApp && attr == "AXFocusedWindow") {
        for (int w : s.nodes[0].children) {
            if (State::has(s.nodes[w].states, State::active)) return elementOf(snapshot, w);
        }
        return std::nullopt;
    }
    if (isWindow && attr == "AXModal") return windowIsModal(s, index);
    // X11 has no sheets; a window's modal dialogs are windows of their own.
    if (isWindow && attr == "AXSheets") return std::vector<AXElement>{};
    return std::nullopt;
}

}  // namespace nuvrel::atspi
