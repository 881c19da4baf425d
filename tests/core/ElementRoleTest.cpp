#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/records/ElementRole.h"

using namespace nuvrel;

namespace {

template <class Kind>
void expectEveryKindRoundTrips(Kind last) {
    std::set<std::string> names;
    for (int i = 0; i <= static_cast<int>(last); ++i) {
        const auto kind = static_cast<Kind>(i);
        const WireNamed<Kind> named(kind);
        const std::string name(named.wireName());
        EXPECT_EQ(WireNamed<Kind>::fromWire(name), named) << name;
        if (kind == Kind::none) {
            EXPECT_EQ(name, "");
            continue;
        }
        EXPECT_TRUE(name.starts_with("AX")) << i;
        EXPECT_TRUE(names.insert(name).second) << "two kinds named " << name;
    }
}

TEST(ElementRoleTest, EveryKindHasItsOwnNameAndReadsBackFromIt) {
    expectEveryKindRoundTrips(RoleKind::unknown);
    expectEveryKindRoundTrips(SubroleKind::sheet);
    EXPECT_EQ(ElementRole(RoleKind::button).wireName(), "AXButton");
    EXPECT_EQ(ElementRole(RoleKind::checkBox).wire(), "AXCheckBox");
    EXPECT_EQ(ElementSubrole(SubroleKind::urlField).wireName(), "AXURLField");
    EXPECT_EQ(ElementRole::fromWire("AXPopUpButton"), RoleKind::popUpButton);
    EXPECT_EQ(ElementSubrole::fromWire("AXSecureTextField"), SubroleKind::secureTextField);
}

TEST(ElementRoleTest, NamesOutsideTheTableAreKeptAsRead) {
    struct Case {
        const char* name;
        bool listed;
    };
    for (const auto& c : std::vector<Case>{{"AXButton", true},
                                           {"", true},
                                           {"AXDisclosureTriangle", false},
                                           {"AXbutton", false},  // case matters
                                           {"AXButton ", false},
                                           {"button", false},
                                           {"Sa\xFFve", false}}) {
        const auto role = ElementRole::fromWire(c.name);
        EXPECT_EQ(role.wireName(), c.name) << c.name;
        EXPECT_EQ(role.kind() == RoleKind::unlisted, !c.listed) << c.name;
    }
    // Two unlisted names are two roles; an unlisted name is no listed role.
    EXPECT_NE(ElementRole::fromWire("AXDisclosureTriangle"), ElementRole::fromWire("AXRuler"));
    EXPECT_EQ(ElementRole::fromWire("AXRuler"), ElementRole::fromWire("AXRuler"));
    EXPECT_NE(ElementRole::fromWire("AXbutton"), RoleKind::button);
    const auto subrole = ElementSubrole::fromWire("AXSearchField");
    EXPECT_EQ(subrole.kind(), SubroleKind::unlisted);
    EXPECT_EQ(subrole.wire(), "AXSearchField");
    EXPECT_TRUE(ElementRole().empty());
    EXPECT_EQ(ElementRole().wireName(), "");
}

}  // namespace
