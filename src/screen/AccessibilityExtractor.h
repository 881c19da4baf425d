#pragma once
// Reads the frontmost application's accessibility tree into a flat list of elements, and
// answers two questions about an application: which address a browser shows and whether a
// sheet or dialog is open. Reads never throw: a failed read is a missing value.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/Geometry.h"
#include "platform/AccessibilityPort.h"
#include "platform/WorkspacePort.h"

namespace nuvrel {

class AccessibilityExtractor {
  public:
    AccessibilityExtractor() = delete;

    struct ModalInfo {
        bool isModal = false;
        std::optional<std::string> title;
        std::optional<Rect> frame;
        bool operator==(const ModalInfo&) const = default;
    };

    static constexpr std::size_t maxElements = 400;
    static constexpr std::int64_t maxDepth = 24;
    static constexpr std::size_t maxValueCharacters = 50;
    static constexpr int urlSearchDepth = 8;
    // Elements examined while looking for password fields; more than the listing keeps, since
    // an unlabelled password field is hidden too.
    static constexpr std::size_t maxSecureSearchNodes = 4000;

    // The roles `filterInteractive` keeps.
    static constexpr std::array<RoleKind, 16> interactiveRoles() {
        return {
            RoleKind::button,     RoleKind::link,        RoleKind::menuItem,  RoleKind::menuBarItem,
            RoleKind::menuButton, RoleKind::popUpButton, RoleKind::textField, RoleKind::textArea,
            RoleKind::checkBox,   RoleKind::radioButton, RoleKind::tab,       RoleKind::image,
            RoleKind::slider,     RoleKind::incrementor, RoleKind::comboBox,  RoleKind::toolbar};
    }
    static bool isInteractive(const ElementRole& role);

    // The frontmost application's labelled, visible-sized elements in walk order (at most 400).
    static std::vector<AXElementInfo> extractElements(AccessibilityPort& ax,
                                                      WorkspacePort& workspace);
    // The frames (global points) of an application's password fields, to be painted over in
    // its screenshot, and why the search may have missed some (the tree's read was cut short,
    // or the search hit its own limits). Their values are never read.
    struct SecureFields {
        std::vector<Rect> frames;
        std::optional<std::string> incomplete;
    };
    static SecureFields secureFields(AccessibilityPort& ax, std::int64_t pid);
    // The same search in a read already made (of an application that is not in front).
    static SecureFields secureFields(AccessibilityPort& ax, AXTreeRead read);
    // Elements with an interactive role, in input order; indices are kept.
    static std::vector<AXElementInfo> filterInteractive(const std::vector<AXElementInfo>& elements);
    // `[position] role "label"` lines, positions counting within the list given.
    static std::string formatCompact(const std::vector<AXElementInfo>& elements);
    // The address shown in the browser's first window, when it can be read.
    static std::optional<std::string> extractBrowserURL(AccessibilityPort& ax,
                                                        WorkspacePort& workspace,
                                                        std::string_view appId);
    static ModalInfo detectModal(AccessibilityPort& ax, WorkspacePort& workspace,
                                 std::string_view appId);

  private:
    static void walkTree(AccessibilityPort& ax, const AXElement& element, std::int64_t depth,
                         const std::optional<std::string>& parentLabel,
                         std::vector<AXElementInfo>& elements);
    static std::optional<std::string> findURLField(AccessibilityPort& ax, const AXElement& element,
                                                   int depth, int maxDepth);
};

}  // namespace nuvrel
