#include "screen/AccessibilityExtractor.h"

#include <algorithm>

#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"

namespace nuvrel {
namespace {

std::optional<RunningApplication> runningApplication(WorkspacePort& workspace,
                                                     std::string_view appId) {
    for (auto& app : workspace.runningApplications()) {
        if (app.appId && *app.appId == appId) return app;
    }
    return std::nullopt;
}

// The application's windows, the focused one first.
std::vector<AXElement> windowsOf(AccessibilityPort& ax, const AXElement& application) {
    auto node = ax.readNode(application);
    if (!node) return {};
    return std::move(node->children);
}

std::string nameOrUnknown(const std::optional<RunningApplication>& app, const char* unknown) {
    if (app && app->displayName && !app->displayName->empty()) return *app->displayName;
    return unknown;
}

// Only text counts; white space around it is dropped and long values are cut.
std::optional<std::string> normalizedValue(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    const std::string_view value = text::trimmed(*raw);
    if (value.empty()) return std::nullopt;
    auto prefix = text::characterPrefix(value, AccessibilityExtractor::maxValueCharacters);
    return prefix.truncated ? prefix.text + "..." : prefix.text;
}

}  // namespace

bool AccessibilityExtractor::isInteractive(const ElementRole& role) {
    const auto& roles = interactiveRoles();
    return std::find(roles.begin(), roles.end(), role.kind()) != roles.end();
}

std::vector<AXElementInfo> AccessibilityExtractor::extractElements(AccessibilityPort& ax,
                                                                   WorkspacePort& workspace) {
    auto app = workspace.frontmostApplication();
    if (!app) {
        nvLog(LogLevel::info, LogCategory::accessibility, "AX: No frontmost app");
        return {};
    }
    std::vector<AXElementInfo> elements;
    // A named empty parent label: GCC 12 warns falsely about a temporary std::nullopt here.
    const std::optional<std::string> noParentLabel;
    walkTree(ax, ax.applicationElement(app->pid), 0, noParentLabel, elements);
    nvLog(LogLevel::info, LogCategory::accessibility, "AX: Extracted %d elements from %s",
          static_cast<int>(elements.size()), nameOrUnknown(app, "unknown").c_str());
    return elements;
}

void AccessibilityExtractor::walkTree(AccessibilityPort& ax, const AXElement& element,
                                      std::int64_t depth,
                                      const std::optional<std::string>& parentLabel,
                                      std::vector<AXElementInfo>& elements) {
    if (depth > maxDepth || elements.size() >= maxElements) return;

    auto node = ax.readNode(element);
    if (!node) return;
    // A password field is listed, but what it holds is never read.
    auto value =
        node->subrole == SubroleKind::secureTextField ? std::nullopt : normalizedValue(node->value);
    const std::string& label = node->title.empty() ? node->description : node->title;
    const Rect frame = node->frame.value_or(Rect{});

    if (frame.width >= 4 && frame.height >= 4 && frame.x >= -100 && frame.y >= -100 &&
        !label.empty()) {
        const auto index = static_cast<std::int64_t>(elements.size());
        elements.push_back(AXElementInfo{
            index, node->role, label, frame, node->enabled, node->roleDescription, node->subrole,
            node->focused, node->selected, value, node->placeholder, parentLabel, depth});
        if (index < 3) {
            // Labels are what the screen shows (a document's text, a message): never logged.
            nvLog(LogLevel::debug, LogCategory::accessibility,
                  "AX element[%d] frame=(%.0f,%.0f,%.0f,%.0f)", static_cast<int>(index), frame.x,
                  frame.y, frame.width, frame.height);
        }
    }

    const auto childParentLabel = label.empty() ? parentLabel : std::optional<std::string>(label);
    for (const auto& child : node->children) {
        if (elements.size() >= maxElements) break;
        walkTree(ax, child, depth + 1, childParentLabel, elements);
    }
}

AccessibilityExtractor::SecureFields AccessibilityExtractor::secureFields(AccessibilityPort& ax,
                                                                          std::int64_t pid) {
    return secureFields(ax, ax.readApplication(pid));
}

AccessibilityExtractor::SecureFields AccessibilityExtractor::secureFields(AccessibilityPort& ax,
                                                                          AXTreeRead read) {
    SecureFields found;
    found.incomplete = std::move(read.incomplete);
    if (!read.application.valid()) return found;
    std::vector<Rect>& frames = found.frames;
    // Breadth first with a budget, so a huge or cyclic tree cannot hold the capture up.
    std::vector<std::pair<AXElement, std::int64_t>> pending{{read.application, 0}};
    std::size_t visited = 0;
    for (std::size_t next = 0; next < pending.size(); ++next) {
        if (visited >= maxSecureSearchNodes) {
            if (!found.incomplete) found.incomplete = "more elements than the search looks at";
            break;
        }
        ++visited;
        const auto [element, depth] = pending[next];
        auto node = ax.readNode(element);
        if (!node) continue;
        if (node->subrole == SubroleKind::secureTextField) {
            if (node->frame && node->frame->width > 0 && node->frame->height > 0) {
                frames.push_back(*node->frame);
            }
            continue;
        }
        if (node->children.empty()) continue;
        if (depth >= maxDepth) {
            if (!found.incomplete) found.incomplete = "a deeper tree than the search follows";
            continue;
        }
        for (auto& child : node->children) pending.emplace_back(std::move(child), depth + 1);
    }
    return found;
}

std::vector<AXElementInfo> AccessibilityExtractor::filterInteractive(
    const std::vector<AXElementInfo>& elements) {
    std::vector<AXElementInfo> kept;
    for (const auto& e : elements) {
        if (isInteractive(e.role)) kept.push_back(e);
    }
    return kept;
}

std::string AccessibilityExtractor::formatCompact(const std::vector<AXElementInfo>& elements) {
    std::string text;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) text += '\n';
        // Appended piece by piece: GCC 12 at -O3 reports a false overlap for the chained form.
        text += '[';
        text += std::to_string(i);
        text += "] ";
        text += elements[i].role.wireName();
        text += " \"";
        text += elements[i].label;
        text += '"';
    }
    return text;
}

std::optional<std::string> AccessibilityExtractor::extractBrowserURL(AccessibilityPort& ax,
                                                                     WorkspacePort& workspace,
                                                                     std::string_view appId) {
    auto app = runningApplication(workspace, appId);
    if (!app) return std::nullopt;
    const auto windows = windowsOf(ax, ax.applicationElement(app->pid));
    if (windows.empty()) return std::nullopt;
    return findURLField(ax, windows.front(), 0, urlSearchDepth);
}

std::optional<std::string> AccessibilityExtractor::findURLField(AccessibilityPort& ax,
                                                                const AXElement& element, int depth,
                                                                int maxDepth) {
    if (depth >= maxDepth) return std::nullopt;
    auto node = ax.readNode(element);
    if (!node) return std::nullopt;
    if (node->role == RoleKind::textField &&
        (node->subrole == SubroleKind::urlField ||
         text::containsIgnoringCase(node->description, "address", text::Caseless::folded))) {
        // The address field itself: its subtree is not searched, whatever its value.
        return node->value;
    }
    for (const auto& child : node->children) {
        if (auto url = findURLField(ax, child, depth + 1, maxDepth)) return url;
    }
    return std::nullopt;
}

AccessibilityExtractor::ModalInfo AccessibilityExtractor::detectModal(AccessibilityPort& ax,
                                                                      WorkspacePort& workspace,
                                                                      std::string_view appId) {
    auto app = runningApplication(workspace, appId);
    if (!app) return {};
    const auto windows = windowsOf(ax, ax.applicationElement(app->pid));
    if (windows.empty()) return {};
    auto window = ax.readNode(windows.front());
    if (!window) return {};

    auto modalOf = [](const AccessibleNode& node) {
        return ModalInfo{true, node.title.empty() ? std::nullopt : std::optional(node.title),
                         node.frame};
    };
    for (const auto& child : window->children) {
        if (auto sheet = ax.readNode(child); sheet && sheet->role == RoleKind::sheet) {
            return modalOf(*sheet);
        }
    }
    if (window->modal) return modalOf(*window);
    for (const auto& other : windows) {
        auto node = ax.readNode(other);
        if (!node || !node->active) continue;
        const auto subrole = node->subrole.kind();
        if (subrole == SubroleKind::dialog || subrole == SubroleKind::sheet ||
            subrole == SubroleKind::systemDialog) {
            return modalOf(*node);
        }
        break;
    }
    return {};
}

}  // namespace nuvrel
