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

std::optional<AccessibleNode> readNode(const SnapshotRef& snapshot, int index) {
    if (!snapshot || index < 0 || index >= static_cast<int>(snapshot->nodes.size()))
        return std::nullopt;
    const AtspiSnapshot& s = *snapshot;
    const AtspiNode& node = s.nodes[index];
    const bool isApp = index == 0;
    const bool isWindow = node.parent == 0;

    AccessibleNode out;
    RoleInfo role = roleOf(s, index);
    out.role = std::move(role.role);
    out.subrole = std::move(role.subrole);
    out.roleDescription = std::move(role.roleDescription);
    out.title = node.name;
    // GTK windows with a header bar have no accessible name; the window manager has it.
    if (node.name.empty() && isWindow && State::has(node.states, State::active) && s.activeWindow &&
        s.activeWindow->title) {
        out.title = *s.activeWindow->title;
    }
    out.description = node.description;
    out.value = node.text;
    out.placeholder = node.placeholder;
    out.frame = usableExtents(node);
    out.enabled = isApp || State::has(node.states, State::enabled) ||
                  State::has(node.states, State::sensitive);
    out.focused = State::has(node.states, State::focused);
    out.selected = State::has(node.states, State::selected);
    out.checked = isToggle(node.role) && State::has(node.states, State::checked);
    out.modal = isWindow && windowIsModal(s, index);
    out.active = isWindow && State::has(node.states, State::active);
    out.children = elements(snapshot, isApp ? windowsFrontFirst(s) : node.children);
    return out;
}

}  // namespace nuvrel::atspi
