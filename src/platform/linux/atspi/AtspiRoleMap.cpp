#include "platform/linux/atspi/AtspiRoleMap.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "platform/linux/atspi/AtspiConstants.h"

namespace nuvrel::atspi {
namespace {

struct Row {
    std::uint32_t atspi;
    RoleKind role;
    const char* description;
};

// Roles that depend on context (menus, combo boxes, text, top-level windows) are settled in
// axRoleOf; this table holds the rest.
constexpr Row kRows[] = {
    {Role::pushButton, RoleKind::button, "button"},
    {Role::pushButtonMenu, RoleKind::menuButton, "menu button"},
    {Role::toggleButton, RoleKind::checkBox, "toggle button"},
    {Role::checkBox, RoleKind::checkBox, "check box"},
    {Role::radioButton, RoleKind::radioButton, "radio button"},
    {Role::entry, RoleKind::textField, "text field"},
    {Role::passwordText, RoleKind::textField, "secure text field"},
    {Role::terminal, RoleKind::textArea, "terminal"},
    {Role::documentText, RoleKind::textArea, "text entry area"},
    {Role::pageTab, RoleKind::tab, "tab"},
    {Role::pageTabList, RoleKind::tabGroup, "tab group"},
    {Role::menuItem, RoleKind::menuItem, "menu item"},
    {Role::checkMenuItem, RoleKind::menuItem, "menu item"},
    {Role::radioMenuItem, RoleKind::menuItem, "menu item"},
    {Role::tearoffMenuItem, RoleKind::menuItem, "menu item"},
    {Role::menuBar, RoleKind::menuBar, "menu bar"},
    {Role::popupMenu, RoleKind::menu, "menu"},
    {Role::link, RoleKind::link, "link"},
    {Role::spinButton, RoleKind::incrementor, "stepper"},
    {Role::slider, RoleKind::slider, "slider"},
    {Role::dial, RoleKind::slider, "slider"},
    {Role::image, RoleKind::image, "image"},
    {Role::icon, RoleKind::image, "image"},
    {Role::toolBar, RoleKind::toolbar, "toolbar"},
    {Role::label, RoleKind::staticText, "text"},
    {Role::staticText, RoleKind::staticText, "text"},
    {Role::caption, RoleKind::staticText, "text"},
    {Role::paragraph, RoleKind::staticText, "text"},
    {Role::heading, RoleKind::heading, "heading"},
    {Role::panel, RoleKind::group, "group"},
    {Role::filler, RoleKind::group, "group"},
    {Role::section, RoleKind::group, "group"},
    {Role::grouping, RoleKind::group, "group"},
    {Role::form, RoleKind::group, "group"},
    {Role::header, RoleKind::group, "group"},
    {Role::footer, RoleKind::group, "group"},
    {Role::landmark, RoleKind::group, "group"},
    {Role::article, RoleKind::group, "group"},
    {Role::internalFrame, RoleKind::group, "group"},
    {Role::layeredPane, RoleKind::group, "group"},
    {Role::rootPane, RoleKind::group, "group"},
    {Role::optionPane, RoleKind::group, "group"},
    {Role::viewport, RoleKind::group, "group"},
    {Role::infoBar, RoleKind::group, "group"},
    {Role::notification, RoleKind::group, "group"},
    {Role::statusBar, RoleKind::group, "group"},
    {Role::calendar, RoleKind::group, "group"},
    {Role::canvas, RoleKind::group, "group"},
    {Role::drawingArea, RoleKind::group, "group"},
    {Role::fileChooser, RoleKind::group, "group"},
    {Role::colorChooser, RoleKind::group, "group"},
    {Role::fontChooser, RoleKind::group, "group"},
    {Role::alert, RoleKind::group, "group"},
    {Role::dialog, RoleKind::group, "group"},
    {Role::frame, RoleKind::group, "group"},
    {Role::window, RoleKind::group, "group"},
    {Role::splitPane, RoleKind::splitGroup, "split group"},
    {Role::scrollPane, RoleKind::scrollArea, "scroll area"},
    {Role::scrollBar, RoleKind::scrollBar, "scroll bar"},
    {Role::separator, RoleKind::splitter, "splitter"},
    {Role::table, RoleKind::table, "table"},
    {Role::treeTable, RoleKind::outline, "outline"},
    {Role::tree, RoleKind::outline, "outline"},
    {Role::tableRow, RoleKind::row, "row"},
    {Role::treeItem, RoleKind::row, "row"},
    {Role::listItem, RoleKind::row, "row"},
    {Role::tableCell, RoleKind::cell, "cell"},
    {Role::list, RoleKind::list, "list"},
    {Role::listBox, RoleKind::list, "list"},
    {Role::progressBar, RoleKind::progressIndicator, "progress indicator"},
    {Role::animation, RoleKind::busyIndicator, "busy indicator"},
    {Role::columnHeader, RoleKind::button, "sort button"},
    {Role::tableColumnHeader, RoleKind::button, "sort button"},
    {Role::rowHeader, RoleKind::cell, "cell"},
    {Role::tableRowHeader, RoleKind::cell, "cell"},
    {Role::levelBar, RoleKind::levelIndicator, "level indicator"},
    {Role::documentWeb, RoleKind::webArea, "HTML content"},
    {Role::documentFrame, RoleKind::webArea, "HTML content"},
    {Role::toolTip, RoleKind::helpTag, "help tag"},
    {Role::application, RoleKind::application, "application"},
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

RoleInfo roleOf(const AtspiSnapshot& snapshot, int index) {
    const AtspiNode& node = snapshot.nodes[index];
    if (index == 0) return {RoleKind::application, SubroleKind::none, "application"};
    const bool topLevel = node.parent == 0;
    if (topLevel && node.role != Role::toolTip) {
        const auto& hint = snapshot.activeWindow;
        const bool active = State::has(node.states, State::active);
        const bool dialog = isDialogRole(node.role) || (active && hint && hint->dialog);
        return {RoleKind::window, dialog ? SubroleKind::dialog : SubroleKind::standardWindow,
                dialog ? "dialog" : "standard window"};
    }
    if (isAddressField(node)) return {RoleKind::textField, SubroleKind::urlField, "text field"};
    switch (node.role) {
        case Role::menu: {
            const int parent = node.parent;
            if (parent >= 0 && snapshot.nodes[parent].role == Role::menuBar) {
                return {RoleKind::menuBarItem, SubroleKind::none, "menu bar item"};
            }
            return {RoleKind::menu, SubroleKind::none, "menu"};
        }
        case Role::comboBox: {
            bool editable = State::has(node.states, State::editable);
            for (int child : node.children) {
                const auto& c = snapshot.nodes[child];
                editable = editable || c.role == Role::entry || c.role == Role::text;
            }
            if (editable) return {RoleKind::comboBox, SubroleKind::none, "combo box"};
            return {RoleKind::popUpButton, SubroleKind::none, "pop up button"};
        }
        case Role::text:
            if (State::has(node.states, State::multiLine))
                return {RoleKind::textArea, SubroleKind::none, "text entry area"};
            return {RoleKind::textField, SubroleKind::none, "text field"};
        case Role::passwordText:
            return {RoleKind::textField, SubroleKind::secureTextField, "secure text field"};
        default:
            break;
    }
    for (const auto& row : kRows) {
        if (row.atspi == node.role) return {row.role, SubroleKind::none, row.description};
    }
    return {RoleKind::unknown, SubroleKind::none, "unknown"};
}

std::optional<Rect> usableExtents(const AtspiNode& node) {
    if (!node.x || !node.y || !node.width || !node.height) return std::nullopt;
    if (*node.x == INT32_MIN || *node.y == INT32_MIN || *node.width <= 0 || *node.height <= 0) {
        return std::nullopt;
    }
    return Rect{double(*node.x), double(*node.y), double(*node.width), double(*node.height)};
}

}  // namespace nuvrel::atspi
