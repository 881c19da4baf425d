#include "screen/AccessibilityExtractor.h"

#include "core/Log.h"
#include "core/text/Case.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"

namespace nuvrel {
namespace {

std::string textOrEmpty(AccessibilityPort& ax, const AXElement& e, std::string_view attr) {
    return axString(ax, e, attr).value_or(std::string());
}

std::optional<RunningApplication> runningApplication(WorkspacePort& workspace,
                                                     std::string_view appId) {
    for (auto& app : workspace.runningApplications()) {
        if (app.appId && *app.appId == appId) return app;
    }
    return std::nullopt;
}

std::optional<AXElement> firstWindow(AccessibilityPort& ax, const AXElement& application) {
    auto windows = axElements(ax, application, "AXWindows");
    if (!windows || windows->empty()) return std::nullopt;
    return windows->front();
}

std::string nameOrUnknown(const std::optional<RunningApplication>& app, const char* unknown) {
    if (app && app->displayName && !app->displayName->empty()) return *app->displayName;
    return unknown;
}

// Only text counts; white space around it is dropped and long values are cut.
std::optional<std::string> normalizedValue(AccessibilityPort& ax, const AXElement& e) {
    auto raw = axString(ax, e, "AXValue");
    if (!raw) return std::nullopt;
    const std::string_view value = text::trimmed(*raw);
    if (value.empty()) return std::nullopt;
    auto prefix = text::characterPrefix(value, AccessibilityExtractor::maxValueCharacters);
    return prefix.truncated ? prefix.text + "..." : prefix.text;
}

}  // namespace

const std::unordered_set<std::string>& AccessibilityExtractor::interactiveRoles() {
    static const std::unordered_set<std::string> roles = {
        "AXButton",     "AXLink",        "AXMenuItem",  "AXMenuBarItem",
        "AXMenuButton", "AXPopUpButton", "AXTextField", "AXTextArea",
        "AXCheckBox",   "AXRadioButton", "AXTab",       "AXImage",
        "AXSlider",     "AXIncrementor", "AXComboBox",  "AXToolbar",
    };
    return roles;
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

    auto role = textOrEmpty(ax, element, "AXRole");
    auto title = textOrEmpty(ax, element, "AXTitle");
    auto description = textOrEmpty(ax, element, "AXDescription");
    auto roleDescription = textOrEmpty(ax, element, "AXRoleDescription");
    const bool isEnabled = axBool(ax, element, "AXEnabled").value_or(true);
    auto subrole = textOrEmpty(ax, element, "AXSubrole");
    const bool isFocused = axBool(ax, element, "AXFocused").value_or(false);
    const bool isSelected = axBool(ax, element, "AXSelected").value_or(false);
    // A password field is listed, but what it holds is never read.
    auto value = subrole == secureSubrole ? std::nullopt : normalizedValue(ax, element);
    auto placeholder = axString(ax, element, "AXPlaceholderValue");
    const auto position = axPoint(ax, element, "AXPosition").value_or(Point{});
    const auto size = axSize(ax, element, "AXSize").value_or(Size{});

    auto label = title.empty() ? description : title;
    const Rect frame{position.x, position.y, size.width, size.height};

    if (frame.width >= 4 && frame.height >= 4 && frame.x >= -100 && frame.y >= -100 &&
        !label.empty()) {
        const auto index = static_cast<std::int64_t>(elements.size());
        elements.push_back(AXElementInfo{index, role, label, frame, isEnabled, roleDescription,
                                         subrole, isFocused, isSelected, value, placeholder,
                                         parentLabel, depth});
        if (index < 3) {
            // Labels are what the screen shows (a document's text, a message): never logged.
            nvLog(LogLevel::debug, LogCategory::accessibility,
                  "AX element[%d] frame=(%.0f,%.0f,%.0f,%.0f)", static_cast<int>(index), frame.x,
                  frame.y, frame.width, frame.height);
        }
    }

    auto children = axElements(ax, element, "AXChildren");
    if (!children) return;
    const auto childParentLabel = label.empty() ? parentLabel : std::optional<std::string>(label);
    for (const auto& child : *children) {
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
        if (textOrEmpty(ax, element, "AXSubrole") == secureSubrole) {
            const auto position = axPoint(ax, element, "AXPosition");
            const auto size = axSize(ax, element, "AXSize");
            if (position && size && size->width > 0 && size->height > 0) {
                frames.push_back(Rect{position->x, position->y, size->width, size->height});
            }
            continue;
        }
        auto children = axElements(ax, element, "AXChildren");
        if (!children || children->empty()) continue;
        if (depth >= maxDepth) {
            if (!found.incomplete) found.incomplete = "a deeper tree than the search follows";
            continue;
        }
        for (auto& child : *children) pending.emplace_back(std::move(child), depth + 1);
    }
    return found;
}

std::vector<AXElementInfo> AccessibilityExtractor::filterInteractive(
    const std::vector<AXElementInfo>& elements) {
    const auto& roles = interactiveRoles();
    std::vector<AXElementInfo> kept;
    for (const auto& e : elements) {
        if (roles.count(e.role)) kept.push_back(e);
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
        text += elements[i].role;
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
    auto window = firstWindow(ax, ax.applicationElement(app->pid));
    if (!window) return std::nullopt;
    return findURLField(ax, *window, 0, urlSearchDepth);
}

std::optional<std::string> AccessibilityExtractor::findURLField(AccessibilityPort& ax,
                                                                const AXElement& element, int depth,
                                                                int maxDepth) {
    if (depth >= maxDepth) return std::nullopt;
    auto role = textOrEmpty(ax, element, "AXRole");
    auto subrole = textOrEmpty(ax, element, "AXSubrole");
    auto description = textOrEmpty(ax, element, "AXDescription");
    if (role == "AXTextField" &&
        (subrole == "AXURLField" ||
         text::containsIgnoringCase(description, "address", text::Caseless::folded))) {
        // The address field itself: its subtree is not searched, whatever its value.
        return axString(ax, element, "AXValue");
    }
    auto children = axElements(ax, element, "AXChildren");
    if (!children) return std::nullopt;
    for (const auto& child : *children) {
        if (auto url = findURLField(ax, child, depth + 1, maxDepth)) return url;
    }
    return std::nullopt;
}

AccessibilityExtractor::ModalInfo AccessibilityExtractor::detectModal(AccessibilityPort& ax,
                                                                      WorkspacePort& workspace,
                                                                      std::string_view appId) {
    auto app = runningApplication(workspace, appId);
    if (!app) return {};
    const auto application = ax.applicationElement(app->pid);
    auto window = firstWindow(ax, application);
    if (!window) return {};

    auto modalOf = [&](const AXElement& e) {
        return ModalInfo{true, axString(ax, e, "AXTitle"), elementFrame(ax, e)};
    };
    if (auto sheets = axElements(ax, *window, "AXSheets"); sheets && !sheets->empty()) {
        return modalOf(sheets->front());
    }
    if (axBool(ax, *window, "AXModal").value_or(false)) return modalOf(*window);
    if (auto focused = axElement(ax, application, "AXFocusedWindow")) {
        const auto subrole = axString(ax, *focused, "AXSubrole");
        if (subrole &&
            (*subrole == "AXDialog" || *subrole == "AXSheet" || *subrole == "AXSystemDialog")) {
            return modalOf(*focused);
        }
    }
    return {};
}

std::optional<Rect> AccessibilityExtractor::elementFrame(AccessibilityPort& ax,
                                                         const AXElement& element) {
    auto position = axPoint(ax, element, "AXPosition");
    auto size = axSize(ax, element, "AXSize");
    if (!position || !size) return std::nullopt;
    return Rect{position->x, position->y, size->width, size->height};
}

}  // namespace nuvrel
