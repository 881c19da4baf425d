#include "platform/linux/atspi/AtspiRoleMap.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/linux/atspi/AtspiConstants.h"

namespace nuvrel::atspi {
namespace {

struct Row {
    std::uint32_t atspi;
    const char* role;
    const char* description;
};

// Roles that depend on context (menus, combo boxes, text, top-level windows) are settled in
// axRoleOf; this table holds the rest.
constexpr Row kRows[] = {
    {Role::pushButton, "AXButton", "button"},
    {Role::pushButtonMenu, "AXMenuButton", "menu button"},
    {Role::toggleButton, "AXCheckBox", "toggle button"},
    {Role::checkBox, "AXCheckBox", "check box"},
    {Role::radioButton, "AXRadioButton", "radio button"},
    {Role::entry, "AXTextField", "text field"},
    {Role::passwordText, "AXTextField", "secure text field"},
    {Role::terminal, "AXTextArea", "terminal"},
    {Role::documentText, "AXTextArea", "text entry area"},
    {Role::pageTab, "AXTab", "tab"},
    {Role::pageTabList, "AXTabGroup", "tab group"},
    {Role::menuItem, "AXMenuItem", "menu item"},
    {Role::checkMenuItem, "AXMenuItem", "menu item"},
    {Role::radioMenuItem, "AXMenuItem", "menu item"},
    {Role::tearoffMenuItem, "AXMenuItem", "menu item"},
    {Role::menuBar, "AXMenuBar", "menu bar"},
    {Role::popupMenu, "AXMenu", "menu"},
    {Role::link, "AXLink", "link"},
    {Role::spinButton, "AXIncrementor", "stepper"},
    {Role::slider, "AXSlider", "slider"},
    {Role::dial, "AXSlider", "slider"},
    {Role::image, "AXImage", "image"},
    {Role::icon, "AXImage", "image"},
    {Role::toolBar, "AXToolbar", "toolbar"},
    {Role::label, "AXStaticText", "text"},
    {Role::staticText, "AXStaticText", "text"},
    {Role::caption, "AXStaticText", "text"},
    {Role::paragraph, "AXStaticText", "text"},
    {Role::heading, "AXHeading", "heading"},
    {Role::panel, "AXGroup", "group"},
    {Role::filler, "AXGroup", "group"},
    {Role::section, "AXGroup", "group"},
    {Role::grouping, "AXGroup", "group"},
    {Role::form, "AXGroup", "group"},
    {Role::header, "AXGroup", "group"},
    {Role::footer, "AXGroup", "group"},
    {Role::landmark, "AXGroup", "group"},
    {Role::article, "AXGroup", "group"},
    {Role::internalFrame, "AXGroup", "group"},
    {Role::layeredPane, "AXGroup", "group"},
    {Role::rootPane, "AXGroup", "group"},
    {Role::optionPane, "AXGroup", "group"},
    {Role::viewport, "AXGroup", "group"},
    {Role::infoBar, "AXGroup", "group"},
    {Role::notification, "AXGroup", "group"},
    {Role::statusBar, "AXGroup", "group"},
    {Role::calendar, "AXGroup", "group"},
    {Role::canvas, "AXGroup", "group"},
    {Role::drawingArea, "AXGroup", "group"},
    {Role::fileChooser, "AXGroup", "group"},
    {Role::colorChooser, "AXGroup", "group"},
    {Role::fontChooser, "AXGroup", "group"},
    {Role::alert, "AXGroup", "group"},
    {Role::dialog, "AXGroup", "group"},
    {Role::frame, "AXGroup", "group"},
    {Role::window, "AXGroup", "group"},
    {Role::splitPane, "AXSplitGroup", "split group"},
    {Role::scrollPane, "AXScrollArea", "scroll area"},
    {Role::scrollBar, "AXScrollBar", "scroll bar"},
    {Role::separator, "AXSplitter", "splitter"},
    {Role::table, "AXTable", "table"},
    {Role::treeTable, "AXOutline", "outline"},
    {Role::tree, "AXOutline", "outline"},
    {Role::tableRow, "AXRow", "row"},
    {Role::treeItem, "AXRow", "row"},
    {Role::listItem, "AXRow", "row"},
    {Role::tableCell, "AXCell", "cell"},
    {Role::list, "AXList", "list"},
    {Role::listBox, "AXList", "list"},
    {Role::progressBar, "AXProgressIndicator", "progress indicator"},
    {Role::animation, "AXBusyIndicator", "busy indicator"},
    {Role::columnHeader, "AXButton", "sort button"},
    {Role::tableColumnHeader, "AXButton", "sort button"},
    {Role::rowHeader, "AXCell", "cell"},
    {Role::tableRowHeader, "AXCell", "cell"},
    {Role::levelBar, "AXLevelIndicator", "level indicator"},
    {Role::documentWeb, "AXWebArea", "HTML content"},
    {Role::documentFrame, "AXWebArea", "HTML content"},
    {Role::toolTip, "AXHelpTag", "help tag"},
    {Role::application, "AXApplication", "application"},
};

bool isDialogRole(std::uint32_t role) {
    return role == Role::dialog || role == Role::alert || role == Role::fileChooser ||
           role == Role::colorChooser || role == Role::fontChooser;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool isAddressField(const AtspiNode& node) {
    if (node.role != Role::entry && node.role != Role::comboBox && node.role != Role::text)
        return false;
    if (State::has(node.states, State::multiLine)) return false;
    for (const std::string& label : {lower(node.name), lower(node.description)}) {
        for (std::string_view pattern : {"enter address", "address and search", "address bar",
                                         "location bar", "search or type"}) {
            if (label.find(pattern) != std::string::npos) return true;
        }
    }
    return false;
}

bool readsText(const AtspiNode& node) {
    if (!(node.interfaces & Iface::text) || node.role == Role::passwordText) return false;
    return node.role == Role::entry || node.role == Role::text || node.role == Role::comboBox ||
           node.role == Role::spinButton || node.role == Role::terminal;
}

AXRoleInfo axRoleOf(const AtspiSnapshot& snapshot, int index) {
    const AtspiNode& node = snapshot.nodes[index];
    if (index == 0) return {"AXApplication", "", "application"};
    const bool topLevel = node.parent == 0;
    if (topLevel && node.role != Role::toolTip) {
        const auto& hint = snapshot.activeWindow;
        const bool active = State::has(node.states, State::active);
        const bool dialog = isDialogRole(node.role) || (active && hint && hint->dialog);
        return {"AXWindow", dialog ? "AXDialog" : "AXStandardWindow",
                dialog ? "dialog" : "standard window"};
    }
    if (isAddressField(node)) return {"AXTextField", "AXURLField", "text field"};
    switch (node.role) {
        case Role::menu: {
            const int parent = node.parent;
            if (parent >= 0 && snapshot.nodes[parent].role == Role::menuBar) {
                return {"AXMenuBarItem", "", "menu bar item"};
            }
            return {"AXMenu", "", "menu"};
        }
        case Role::comboBox: {
            bool editable = State::has(node.states, State::editable);
            for (int child : node.children) {
                const auto& c = snapshot.nodes[child];
                editable = editable || c.role == Role::entry || c.role == Role::text;
            }
            if (editable) return {"AXComboBox", "", "combo box"};
            return {"AXPopUpButton", "", "pop up button"};
        }
        case Role::text:
            if (State::has(node.states, State::multiLine))
                return {"AXTextArea", "", "text entry area"};
            return {"AXTextField", "", "text field"};
        case Role::passwordText:
            return {"AXTextField", "AXSecureTextField", "secure text field"};
        default:
            break;
    }
    for (const auto& row : kRows) {
        if (row.atspi == node.role) return {row.role, "", row.description};
    }
    return {"AXUnknown", "", "unknown"};
}

std::optional<Rect> usableExtents(const AtspiNode& node) {
    if (!node.x || !node.y || !node.width || !node.height) return std::nullopt;
    if (*node.x == INT32_MIN || *node.y == INT32_MIN || *node.width <= 0 || *node.height <= 0) {
        return std::nullopt;
    }
    return Rect{double(*node.x), double(*node.y), double(*node.width), double(*node.height)};
}

}  // namespace nuvrel::atspi
