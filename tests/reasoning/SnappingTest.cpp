#include <gtest/gtest.h>

#include "core/Log.h"
#include "reasoning/ReasoningRouter.h"
#include "reasoning/RouterElements.h"

using namespace nuvrel;
using nuvrel::test::element;

namespace {

struct SnapCase {
    const char* name;
    Point point;
    std::string caption;
    std::vector<AXElementInfo> elements;
    double threshold;
    Rect expectedRect;
    std::optional<std::string> expectedLabel;
    std::vector<std::string> decisionLines;  // the "[Nuvrel] CU ..." lines, in order
};

}  // namespace

TEST(SnappingTest, DecisionTable) {
    const auto window = element(RoleKind::window, "Document", {0, 0, 1200, 800});
    const auto save = element(RoleKind::button, "Save", {500, 500, 80, 30});
    const auto name = element(RoleKind::textField, "Name", {90, 90, 200, 24});
    const auto wideGroup = element(RoleKind::group, "Sidebar", {0, 50, 600, 200});
    const std::vector<SnapCase> cases = {
        {"quoted label anywhere on screen, centred on the point",
         {100, 100},
         "Click 'save' now",
         {window, name, save},
         60,
         {60, 85, 80, 30},
         "Save",
         {"[Nuvrel][I] CU snapped via caption to <4c> (centered on CU point)"}},
        {"an unpaired apostrophe falls through to typographic quotes",
         {100, 100},
         "Don't forget \u2018Save\u2019 here",
         {window, name, save},
         60,
         {60, 85, 80, 30},
         "Save",
         {"[Nuvrel][I] CU snapped via caption to <4c> (centered on CU point)"}},
        {"double quotes",
         {10, 10},
         "Press \"SAVE\"",
         {save},
         60,
         {-30, -5, 80, 30},
         "Save",
         {"[Nuvrel][I] CU snapped via caption to <4c> (centered on CU point)"}},
        {"smallest container whose label the caption mentions",
         {100, 100},
         "Type your name here",
         {window, name, save},
         60,
         name.frame,
         "Name",
         {"[Nuvrel][I] CU snapped via containment to <4c> (label matches caption)"}},
        {"empty caption accepts any small container",
         {100, 100},
         "",
         {window, name, save},
         60,
         name.frame,
         "Name",
         {"[Nuvrel][I] CU snapped via containment to <4c> (label matches caption)"}},
        {"container skipped when the caption names something else, nearest decides",
         {100, 100},
         "Enter the title",
         {window, name, element(RoleKind::button, "Go", {110, 110, 20, 20})},
         60,
         {110, 110, 20, 20},
         "Go",
         {"[Nuvrel][I] CU skipping containment <4c> \u2014 label doesn't match caption <15c>",
          "[Nuvrel][I] CU snapped to nearest <2c> (dist=28.3)"}},
        {"a 600-point-wide group is passed over silently",
         {100, 100},
         "Open the sidebar item",
         {wideGroup, element(RoleKind::button, "Item", {120, 90, 30, 20})},
         60,
         {120, 90, 30, 20},
         "Item",
         {"[Nuvrel][I] CU snapped to nearest <4c> (dist=35.0)"}},
        {"nearest at exactly the threshold",
         {100, 100},
         "Click it",
         {element(RoleKind::button, "Far", {140, 160, 40, 20}),
          element(RoleKind::button, "Edge", {150, 90, 20, 20})},
         60,
         {150, 90, 20, 20},
         "Edge",
         {"[Nuvrel][I] CU snapped to nearest <4c> (dist=60.0)"}},
        {"nothing within the threshold gives the raw point",
         {100, 100},
         "Click it",
         {element(RoleKind::button, "Far", {300, 300, 40, 20})},
         60,
         {80, 90, 40, 20},
         std::nullopt,
         {"[Nuvrel] CU using raw coords at (100, 100)"}},
        {"the electron threshold reaches further",
         {100, 100},
         "Click it",
         {element(RoleKind::button, "Far", {140, 140, 20, 20})},
         80,
         {140, 140, 20, 20},
         "Far",
         {"[Nuvrel][I] CU snapped to nearest <3c> (dist=70.7)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto snapped =
            ReasoningRouter::snapToAXElement(c.point, c.caption, c.elements, c.threshold);
        EXPECT_EQ(snapped.rect, c.expectedRect);
        ASSERT_EQ(snapped.element.has_value(), c.expectedLabel.has_value());
        if (snapped.element) {
            EXPECT_EQ(snapped.element->label, *c.expectedLabel);
        }
        std::vector<std::string> decisions;
        for (const auto& line : log.lines()) {
            if (line.starts_with("[Nuvrel] CU ") || line.starts_with("[Nuvrel][I] CU "))
                decisions.push_back(line);
        }
        EXPECT_EQ(decisions, c.decisionLines);
    }
}

TEST(SnappingTest, LogsContainingElementsAndEmptyList) {
    std::vector<AXElementInfo> nested;
    for (int i = 0; i < 7; ++i) {
        nested.push_back(element(RoleKind::group, "G" + std::to_string(i),
                                 {double(i), double(i), 1000.0 - 2 * i, 700.0 - 2 * i}));
    }
    LogCapture log;
    ReasoningRouter::snapToAXElement({100, 100}, "x", nested, 60);
    EXPECT_TRUE(log.contains("[Nuvrel] AX snap: point=(100,100), 7 elements contain this point"));
    EXPECT_EQ(log.countPrefix("[Nuvrel][I]   containing: "), 5u);
    EXPECT_TRUE(log.contains(
        "[Nuvrel][I]   containing: <2c> frame=(1,1,998,698) mid=(500,350) area=696604"));
    EXPECT_FALSE(
        log.contains("[Nuvrel][I]   containing: <2c> frame=(5,5,990,690) mid=(500,350) "
                     "area=683100"));
    EXPECT_TRUE(log.contains("[Nuvrel] CU using raw coords at (100, 100)"));

    log.clear();
    const auto raw = ReasoningRouter::snapToAXElement({100, 100}, "anything", {}, 60);
    EXPECT_EQ(raw.rect, (Rect{80, 90, 40, 20}));
    EXPECT_FALSE(raw.element);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Nuvrel] AX snap: point=(100,100), 0 elements contain this point",
                               "[Nuvrel] CU using raw coords at (100, 100)"}));
}

TEST(SnappingTest, RouterCaptionClicksImages) {
    EXPECT_EQ(ReasoningRouter::captionForElement(element(RoleKind::image, "Logo")), "Click 'Logo'");
    EXPECT_EQ(ReasoningRouter::captionForElement(element(RoleKind::textField, "Name")),
              "Type in 'Name'");
    EXPECT_EQ(ReasoningRouter::captionForElement(element(RoleKind::group, "Pane")), "'Pane'");
}
