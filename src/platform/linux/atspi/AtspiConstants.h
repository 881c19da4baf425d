#pragma once
// AT-SPI 2 role and state numbers as they travel on the bus (AtspiRole, AtspiStateType).

#include <cstdint>

namespace nuvrel::atspi {

namespace Role {
inline constexpr std::uint32_t alert = 2, animation = 3, columnHeader = 10, rowHeader = 47,
                               tableColumnHeader = 57, tableRowHeader = 58, calendar = 5,
                               canvas = 6, checkBox = 7, checkMenuItem = 8, colorChooser = 9,
                               comboBox = 11, dial = 15, dialog = 16, drawingArea = 18,
                               fileChooser = 19, filler = 20, fontChooser = 22, frame = 23,
                               icon = 26, image = 27, internalFrame = 28, label = 29,
                               layeredPane = 30, list = 31, listItem = 32, menu = 33, menuBar = 34,
                               menuItem = 35, optionPane = 36, pageTab = 37, pageTabList = 38,
                               panel = 39, passwordText = 40, popupMenu = 41, progressBar = 42,
                               pushButton = 43, radioButton = 44, radioMenuItem = 45, rootPane = 46,
                               scrollBar = 48, scrollPane = 49, separator = 50, slider = 51,
                               spinButton = 52, splitPane = 53, statusBar = 54, table = 55,
                               tableCell = 56, tearoffMenuItem = 59, terminal = 60, text = 61,
                               toggleButton = 62, toolBar = 63, toolTip = 64, tree = 65,
                               treeTable = 66, viewport = 68, window = 69, header = 71, footer = 72,
                               paragraph = 73, application = 75, entry = 79, caption = 81,
                               documentFrame = 82, heading = 83, section = 85, form = 87, link = 88,
                               tableRow = 90, treeItem = 91, documentText = 94, documentWeb = 95,
                               listBox = 98, grouping = 99, notification = 101, infoBar = 102,
                               levelBar = 103, article = 109, landmark = 110, staticText = 116,
                               pushButtonMenu = 129;
}  // namespace Role

namespace State {
inline constexpr int active = 1, checked = 4, editable = 7, enabled = 8, focused = 12, modal = 16,
                     multiLine = 17, pressed = 20, selected = 23, sensitive = 24, showing = 25,
                     singleLine = 26, visible = 30, managesDescendants = 31;
inline constexpr bool has(std::uint64_t states, int state) {
    return (states >> state) & 1;
}
}  // namespace State

// The interfaces an accessible implements, as bits.
namespace Iface {
inline constexpr std::uint32_t component = 1, text = 2, value = 4, action = 8, editableText = 16;
}  // namespace Iface

}  // namespace nuvrel::atspi
