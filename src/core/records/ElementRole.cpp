#include "core/records/ElementRole.h"

#include <array>
#include <utility>

namespace nuvrel {
namespace {

// The names of what travels, one per kind, in the enums' order.
constexpr std::array<std::string_view, std::size_t(RoleKind::unlisted)> kRoleNames = {
    "",                     // none
    "AXApplication",        // application
    "AXWindow",             // window
    "AXSheet",              // sheet
    "AXButton",             // button
    "AXMenuButton",         // menuButton
    "AXPopUpButton",        // popUpButton
    "AXCheckBox",           // checkBox
    "AXRadioButton",        // radioButton
    "AXTextField",          // textField
    "AXTextArea",           // textArea
    "AXComboBox",           // comboBox
    "AXTab",                // tab
    "AXTabGroup",           // tabGroup
    "AXMenuItem",           // menuItem
    "AXMenuBarItem",        // menuBarItem
    "AXMenu",               // menu
    "AXMenuBar",            // menuBar
    "AXLink",               // link
    "AXIncrementor",        // incrementor
    "AXSlider",             // slider
    "AXImage",              // image
    "AXToolbar",            // toolbar
    "AXStaticText",         // staticText
    "AXHeading",            // heading
    "AXGroup",              // group
    "AXSplitGroup",         // splitGroup
    "AXScrollArea",         // scrollArea
    "AXScrollBar",          // scrollBar
    "AXSplitter",           // splitter
    "AXTable",              // table
    "AXOutline",            // outline
    "AXRow",                // row
    "AXCell",               // cell
    "AXList",               // list
    "AXProgressIndicator",  // progressIndicator
    "AXBusyIndicator",      // busyIndicator
    "AXLevelIndicator",     // levelIndicator
    "AXWebArea",            // webArea
    "AXHelpTag",            // helpTag
    "AXUnknown",            // unknown
};

constexpr std::array<std::string_view, std::size_t(SubroleKind::unlisted)> kSubroleNames = {
    "",                   // none
    "AXURLField",         // urlField
    "AXSecureTextField",  // secureTextField
    "AXStandardWindow",   // standardWindow
    "AXDialog",           // dialog
    "AXSystemDialog",     // systemDialog
    "AXSheet",            // sheet
};

constexpr const auto& names(RoleKind) {
    return kRoleNames;
}
constexpr const auto& names(SubroleKind) {
    return kSubroleNames;
}

}  // namespace

template <class Kind>
WireNamed<Kind> WireNamed<Kind>::fromWire(std::string_view name) {
    const auto& table = names(Kind{});
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == name) return WireNamed(static_cast<Kind>(i));
    }
    WireNamed unlisted(Kind::unlisted);
    unlisted.unlisted_ = std::string(name);
    return unlisted;
}

template <class Kind>
std::string_view WireNamed<Kind>::wireName() const {
    if (kind_ == Kind::unlisted) return unlisted_;
    return names(Kind{})[std::size_t(kind_)];
}

template class WireNamed<RoleKind>;
template class WireNamed<SubroleKind>;

}  // namespace nuvrel
