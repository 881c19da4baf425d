#pragma once
// The roles and subroles of accessibility elements, typed. Adapters produce them from the
// platform's roles; the matcher, the snapping and the extractor compare them. Their names
// ("AXButton", "AXURLField" ...) are the words of what travels: the element list in the
// model's prompt, stored learned mappings, the CLI's JSON and scenario files. The table in
// ElementRole.cpp is the only place that spells those names.

#include <cstdint>
#include <string>
#include <string_view>

namespace nuvrel {

enum class RoleKind : std::uint8_t {
    none,  // no role was read
    application,
    window,
    sheet,
    button,
    menuButton,
    popUpButton,
    checkBox,
    radioButton,
    textField,
    textArea,
    comboBox,
    tab,
    tabGroup,
    menuItem,
    menuBarItem,
    menu,
    menuBar,
    link,
    incrementor,
    slider,
    image,
    toolbar,
    staticText,
    heading,
    group,
    splitGroup,
    scrollArea,
    scrollBar,
    splitter,
    table,
    outline,
    row,
    cell,
    list,
    progressIndicator,
    busyIndicator,
    levelIndicator,
    webArea,
    helpTag,
    unknown,   // the platform's role has no counterpart here
    unlisted,  // a name from a file that the table does not know, kept as read
};

enum class SubroleKind : std::uint8_t {
    none,
    urlField,
    secureTextField,
    standardWindow,
    dialog,
    systemDialog,
    sheet,
    unlisted,
};

// A role or subrole with its name. A name outside the table (a scenario's or a stored row's
// own) is kept as read, so that whatever was read is written back unchanged.
template <class Kind>
class WireNamed {
  public:
    WireNamed() = default;
    WireNamed(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)

    // "" is none; a name outside the table becomes `unlisted` and keeps its spelling.
    static WireNamed fromWire(std::string_view name);

    Kind kind() const { return kind_; }
    bool empty() const { return kind_ == Kind::none; }
    // The name as it travels: the table's for known kinds, the kept one for unlisted names.
    std::string_view wireName() const;
    std::string wire() const { return std::string(wireName()); }

    bool operator==(const WireNamed&) const = default;
    bool operator==(Kind kind) const { return kind_ == kind; }

  private:
    Kind kind_ = Kind::none;
    std::string unlisted_;
};

using ElementRole = WireNamed<RoleKind>;
using ElementSubrole = WireNamed<SubroleKind>;

extern template class WireNamed<RoleKind>;
extern template class WireNamed<SubroleKind>;

}  // namespace nuvrel
