#include <gtest/gtest.h>

#include "reasoning/ElementMatcher.h"
#include "reasoning/RouterElements.h"

using namespace nuvrel;
using nuvrel::test::element;

namespace {

struct MatchCase {
    const char* name;
    std::string query;
    std::vector<AXElementInfo> elements;
    std::optional<std::int64_t> expectedIndex;  // absent: no match
    double expectedScore = 0;
    std::string expectedCaption = {};
};

AXElementInfo at(std::int64_t index, AXElementInfo e) {
    e.index = index;
    return e;
}

AXElementInfo disabled(AXElementInfo e) {
    e.isEnabled = false;
    return e;
}

}  // namespace

TEST(ElementMatcherTest, BestMatchTable) {
    const std::vector<MatchCase> cases = {
        {"filler words dropped, query contains label",
         "where is the save button",
         {at(0, element(RoleKind::button, "Save"))},
         0,
         1.0,
         "Click 'Save'"},
        {"no containment, overlap 1/3 stays below 0.7",
         "open recent files",
         {at(0, element(RoleKind::menuItem, "Recent Items"))},
         std::nullopt},
        {"label contains query",
         "save",
         {at(0, element(RoleKind::button, "Save As\u2026"))},
         0,
         1.0,
         "Click 'Save As\u2026'"},
        {"filler-only query scores raw overlap times role weight",
         "the",
         {at(0, element(RoleKind::staticText, "The Guardian"))},
         std::nullopt},
        {"equal scores keep the earlier element",
         "save",
         {at(0, element(RoleKind::staticText, "Opens")), at(1, element(RoleKind::button, "Save")),
          at(2, element(RoleKind::button, "Save"))},
         1,
         1.0,
         "Click 'Save'"},
        {"an enabled element beats an equal disabled one listed earlier",
         "checkbutton",
         {at(0, disabled(element(RoleKind::checkBox, "checkbutton"))),
          at(1, element(RoleKind::checkBox, "checkbutton")),
          at(2, element(RoleKind::checkBox, "checkbutton"))},
         1,
         1.0,
         "Toggle 'checkbutton'"},
        {"a disabled element still answers when nothing else matches",
         "save",
         {at(0, element(RoleKind::button, "Open")),
          at(1, disabled(element(RoleKind::button, "Save")))},
         1,
         1.0,
         "Click 'Save'"},
        {"higher score later wins",
         "document new",
         {at(0, element(RoleKind::staticText, "New files")),
          at(1, element(RoleKind::button, "New Document"))},
         1,
         1.0,
         "Click 'New Document'"},
        {"menu-bar items are halved below the bar",
         "file",
         {at(0, element(RoleKind::menuBarItem, "File"))},
         std::nullopt},
        {"menus are halved too",
         "menu view",
         {at(0, element(RoleKind::menu, "View"))},
         std::nullopt},
        {"role word lifts a partial overlap over the bar",
         "email address field",
         {at(0, element(RoleKind::staticText, "Primary email address")),
          at(1, element(RoleKind::textField, "Primary email address"))},
         1,
         2.0 / 3.0 + 0.15,
         "Type in 'Primary email address'"},
        {"without the role word the same overlap is no match",
         "email address",
         {at(0, element(RoleKind::staticText, "Email primary address"))},
         std::nullopt},
        {"filler-only query matches a clickable label by raw words",
         "to",
         {at(0, element(RoleKind::link, "To"))},
         0,
         0.9,
         "Click 'To' link"},
        {"streamed caption naming a button",
         "Click the Save button in the toolbar",
         {at(0, element(RoleKind::toolbar, "Main")), at(1, element(RoleKind::button, "Save"))},
         1,
         1.0,
         "Click 'Save'"},
        {"unlabelled words are skipped",
         "save",
         {at(0, element(RoleKind::button, "\u2026 +"))},
         std::nullopt},
        {"punctuation-only query",
         "?! ...",
         {at(0, element(RoleKind::button, "Save"))},
         std::nullopt},
        {"non-ASCII case folding",
         "\u00d6FFNEN",
         {at(0, element(RoleKind::button, "Datei \u00f6ffnen"))},
         0,
         1.0,
         "Click 'Datei \u00f6ffnen'"},
        {"empty list", "save", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto match = ElementMatcher::bestMatch(c.query, c.elements);
        ASSERT_EQ(match.has_value(), c.expectedIndex.has_value());
        if (!match) continue;
        EXPECT_EQ(match->element.index, *c.expectedIndex);
        EXPECT_NEAR(match->score, c.expectedScore, 1e-9);
        EXPECT_EQ(match->caption, c.expectedCaption);
    }
}

TEST(ElementMatcherTest, NormalizeKeepsDuplicatesAndDropsFillers) {
    EXPECT_EQ(ElementMatcher::normalize("Where is the SAVE button, the save?"),
              (std::vector<std::string>{"save", "button", "save"}));
    EXPECT_EQ(ElementMatcher::normalize("can you show me"), std::vector<std::string>{});
}

TEST(ElementMatcherTest, RoleWordsAndCaptions) {
    struct Row {
        RoleKind role;
        std::string word;
        bool names;
    };
    for (const auto& r : std::vector<Row>{{RoleKind::button, "btn", true},
                                          {RoleKind::textArea, "box", true},
                                          {RoleKind::textField, "button", false},
                                          {RoleKind::menuButton, "dropdown", true},
                                          {RoleKind::popUpButton, "select", true},
                                          {RoleKind::tabGroup, "tab", true},
                                          {RoleKind::checkBox, "check", true},
                                          {RoleKind::radioButton, "radio", true},
                                          {RoleKind::menuItem, "menu", false},
                                          {RoleKind::image, "image", false}}) {
        EXPECT_EQ(ElementMatcher::roleWord(r.role, r.word), r.names)
            << ElementRole(r.role).wireName() << " " << r.word;
    }

    struct Caption {
        RoleKind role;
        std::string caption;
    };
    for (const auto& c : std::vector<Caption>{{RoleKind::button, "Click 'X'"},
                                              {RoleKind::textField, "Type in 'X'"},
                                              {RoleKind::textArea, "Type in 'X'"},
                                              {RoleKind::checkBox, "Toggle 'X'"},
                                              {RoleKind::link, "Click 'X' link"},
                                              {RoleKind::menuItem, "Select 'X'"},
                                              {RoleKind::tab, "Switch to 'X' tab"},
                                              {RoleKind::popUpButton, "Open 'X' menu"},
                                              {RoleKind::menuButton, "Open 'X' menu"},
                                              {RoleKind::image, "'X'"},
                                              {RoleKind::group, "'X'"}}) {
        EXPECT_EQ(ElementMatcher::captionForElement(element(c.role, "X")), c.caption)
            << ElementRole(c.role).wireName();
    }
}
