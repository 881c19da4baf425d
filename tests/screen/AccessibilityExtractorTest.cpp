#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/sim/SimDesktop.h"
#include "screen/AccessibilityExtractor.h"

using namespace nuvrel;

namespace {

class ExtractorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        workspace.setFrontmost(RunningApplication{42, "org.example.Editor", "Editor"});
        app = ax.addApplication(42);
        window = ax.addWindow(app, "Main", {0, 0, 800, 600});
    }

    std::vector<AXElementInfo> extract() {
        return AccessibilityExtractor::extractElements(ax, workspace);
    }

    static std::vector<std::string> labels(const std::vector<AXElementInfo>& elements) {
        std::vector<std::string> out;
        for (const auto& e : elements) out.push_back(e.label);
        return out;
    }

    AXElement unlabelledGroup(const AXElement& parent) {
        return ax.addChild(parent, "AXGroup", "", {10, 10, 300, 300});
    }

    SimDesktop desktop;
    SimAccessibility& ax = desktop.accessibility();
    SimWorkspace& workspace = desktop.workspace();
    AXElement app;
    AXElement window;
};

TEST_F(ExtractorTest, LabelFallsBackToDescriptionAndParentLabelsPassThroughUnlabelledGroups) {
    LogCapture log;
    auto group = unlabelledGroup(window);
    auto save = ax.addChild(group, "AXButton", "", {20, 20, 80, 30});
    ax.setAttribute(save, "AXDescription", std::string("Save"));
    // Neither title nor description: not recorded, but its children are walked.
    auto bare = ax.addChild(group, "AXGroup", "", {20, 60, 200, 200});
    auto inner = ax.addChild(bare, "AXStaticText", "Inner", {30, 70, 50, 20});
    ax.addChild(save, "AXImage", "Icon", {22, 22, 16, 16});
    (void)inner;

    const auto elements = extract();
    ASSERT_EQ(labels(elements), (std::vector<std::string>{"Main", "Save", "Icon", "Inner"}));
    EXPECT_EQ(elements[0].parentLabel, std::nullopt);
    EXPECT_EQ(elements[0].depth, 1);
    EXPECT_EQ(elements[1].parentLabel, "Main");
    EXPECT_EQ(elements[1].depth, 3);
    EXPECT_EQ(elements[2].parentLabel, "Save");
    EXPECT_EQ(elements[3].parentLabel, "Main");
    EXPECT_EQ(elements[3].depth, 4);
    for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i].index, std::int64_t(i));

    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Nuvrel] AX element[0] frame=(0,0,800,600)",
                               "[Nuvrel] AX element[1] frame=(20,20,80,30)",
                               "[Nuvrel] AX element[2] frame=(22,22,16,16)",
                               "[Nuvrel] AX: Extracted 4 elements from Editor",
                           }));
}

TEST_F(ExtractorTest, RecordsOnlyVisibleSizedElementsNotFarOffScreen) {
    struct Case {
        const char* label;
        Rect frame;
        bool recorded;
    };
    const Case cases[] = {
        {"x -150", {-150, 10, 50, 50}, false}, {"x -100", {-100, 10, 50, 50}, true},
        {"y -101", {10, -101, 50, 50}, false}, {"y -100", {10, -100, 50, 50}, true},
        {"3x40", {10, 10, 3, 40}, false},      {"40x3", {10, 10, 40, 3}, false},
        {"4x4", {10, 10, 4, 4}, true},
    };
    for (const auto& c : cases) {
        auto e = ax.addChild(window, "AXButton", c.label, c.frame);
        // Descended into even when not recorded.
        ax.addChild(e, "AXStaticText", std::string("child of ") + c.label, {10, 10, 20, 20});
    }
    const auto recorded = labels(extract());
    for (const auto& c : cases) {
        const bool found = std::find(recorded.begin(), recorded.end(), c.label) != recorded.end();
        EXPECT_EQ(found, c.recorded) << c.label;
        const bool childFound = std::find(recorded.begin(), recorded.end(),
                                          std::string("child of ") + c.label) != recorded.end();
        EXPECT_TRUE(childFound) << c.label;
    }
}

TEST_F(ExtractorTest, FailedAndMistypedReadsTakeTheirDefaults) {
    auto e = ax.addChild(window, "AXCheckBox", "", {10, 10, 20, 20});
    ax.setAttribute(e, "AXTitle", 3.0);  // wrong type: empty title
    ax.setAttribute(e, "AXDescription", std::string("Wrap lines"));
    ax.setAttribute(e, "AXEnabled", std::string("no"));  // wrong type: enabled
    ax.setAttribute(e, "AXFocused", true);
    ax.setAttribute(e, "AXSelected", true);
    ax.failAttribute(e, "AXSelected");  // failed read: not selected
    ax.setAttribute(e, "AXRoleDescription", std::string("check box"));
    ax.setAttribute(e, "AXSubrole", std::string("AXToggle"));
    ax.setAttribute(e, "AXPlaceholderValue", std::string("  as reported "));
    ax.setAttribute(e, "AXChildren", e);  // not a list: no children

    auto moved = ax.addChild(window, "AXButton", "Moved", {0, 0, 0, 0});
    ax.setAttribute(moved, "AXPosition", Size{50, 50});  // wrong type: origin
    ax.setAttribute(moved, "AXSize", Size{30, 10});

    const auto elements = extract();
    ASSERT_EQ(elements.size(), 3u);
    const auto& box = elements[1];
    EXPECT_EQ(box.label, "Wrap lines");
    EXPECT_EQ(box.role, "AXCheckBox");
    EXPECT_TRUE(box.isEnabled);
    EXPECT_TRUE(box.isFocused);
    EXPECT_FALSE(box.isSelected);
    EXPECT_EQ(box.roleDescription, "check box");
    EXPECT_EQ(box.subrole, "AXToggle");
    EXPECT_EQ(box.placeholder, "  as reported ");
    EXPECT_EQ(box.value, std::nullopt);
    EXPECT_EQ(elements[2].frame, (Rect{0, 0, 30, 10}));

    auto bare = ax.createElement();
    ax.appendChild(window, bare);
    ax.setAttribute(bare, "AXTitle", std::string("Bare"));
    ax.setAttribute(bare, "AXSize", Size{10, 10});
    const auto again = extract();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].role, "");
    EXPECT_EQ(again[3].roleDescription, "");
    EXPECT_TRUE(again[3].isEnabled);
    EXPECT_FALSE(again[3].isFocused);
}

TEST_F(ExtractorTest, ValuesAreTrimmedCutAndOnlyText) {
    const std::string fifty(50, 'a');
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        const char* name;
        AXValue value;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"trimmed", std::string("  hello \n"), "hello"},
        {"only spaces", std::string("   \t\n"), std::nullopt},
        {"unicode spaces", std::string("\u00A0x y\u2003\u2028"), "x y"},
        {"number", 42.0, std::nullopt},
        {"bool", true, std::nullopt},
        {"fifty", fifty, fifty},
        {"sixty", fifty + std::string(10, 'b'), fifty + "..."},
        {"fifty after trimming", "  " + fifty + "  ", fifty},
        {"cut keeps clusters whole", std::string(49, 'a') + family + "bc",
         std::string(49, 'a') + family + "..."},
        {"fifty clusters of many bytes", std::string(48, 'a') + family + family,
         std::string(48, 'a') + family + family},
    };
    for (const auto& c : cases) {
        auto e = ax.addChild(window, "AXTextField", c.name, {10, 10, 100, 20});
        ax.setAttribute(e, "AXValue", c.value);
    }
    const auto elements = extract();
    ASSERT_EQ(elements.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(elements[i + 1].value, cases[i].expected) << cases[i].name;
    }
}

TEST_F(ExtractorTest, StopsAtFourHundredElementsCheckedBeforeEachChild) {
    auto group = unlabelledGroup(window);
    for (int i = 0; i < 450; ++i) {
        ax.addChild(group, "AXButton", "b" + std::to_string(i), {10, 10, 20, 20});
    }
    ax.addChild(window, "AXButton", "after the group", {10, 10, 20, 20});
    auto before = ax.readCount();
    const auto elements = extract();
    const auto readsWhenFull = ax.readCount() - before;
    ASSERT_EQ(elements.size(), 400u);
    EXPECT_EQ(elements.front().label, "Main");
    EXPECT_EQ(elements.back().label, "b398");
    for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i].index, std::int64_t(i));
    // Nothing past the full list is read: a thousand more elements after it cost no read.
    for (int i = 0; i < 1000; ++i) ax.addChild(window, "AXButton", "later", {10, 10, 20, 20});
    before = ax.readCount();
    EXPECT_EQ(extract().size(), 400u);
    EXPECT_EQ(ax.readCount() - before, readsWhenFull);
}

TEST_F(ExtractorTest, WalksDepthsZeroToTwentyFour) {
    auto parent = window;
    for (int depth = 2; depth <= 30; ++depth) {
        parent = ax.addChild(parent, "AXGroup", "d" + std::to_string(depth), {10, 10, 20, 20});
    }
    const auto elements = extract();
    ASSERT_EQ(elements.size(), 24u);
    EXPECT_EQ(elements.back().label, "d24");
    EXPECT_EQ(elements.back().depth, 24);
    EXPECT_EQ(elements.back().parentLabel, "d23");
}

TEST_F(ExtractorTest, NoFrontmostApplicationOrNoPermissionGivesAnEmptyList) {
    {
        LogCapture log;
        workspace.setFrontmost(std::nullopt);
        EXPECT_TRUE(extract().empty());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[Nuvrel] AX: No frontmost app"});
    }
    {
        LogCapture log;
        workspace.setFrontmost(RunningApplication{42, "org.example.Editor", std::nullopt});
        ax.setTrusted(false);
        EXPECT_TRUE(extract().empty());
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"[Nuvrel] AX: Extracted 0 elements from unknown"});
    }
}

TEST(InteractiveElementsTest, FilterKeepsIndicesAndCompactFormatCountsPositions) {
    auto element = [](std::int64_t index, const char* role, const char* label) {
        AXElementInfo e;
        e.index = index;
        e.role = role;
        e.label = label;
        return e;
    };
    const std::vector<AXElementInfo> all = {
        element(0, "AXWindow", "Main"),      element(1, "AXButton", "OK"),
        element(2, "AXStaticText", "Hello"), element(3, "AXLink", "Say \"hi\""),
        element(4, "AXToolbar", "Tools"),    element(5, "AXbutton", "case matters"),
    };
    const auto interactive = AccessibilityExtractor::filterInteractive(all);
    ASSERT_EQ(interactive.size(), 3u);
    EXPECT_EQ(interactive[0].index, 1);
    EXPECT_EQ(interactive[1].index, 3);
    EXPECT_EQ(interactive[2].index, 4);
    EXPECT_EQ(AccessibilityExtractor::formatCompact(interactive),
              "[0] AXButton \"OK\"\n[1] AXLink \"Say \"hi\"\"\n[2] AXToolbar \"Tools\"");
    EXPECT_EQ(AccessibilityExtractor::formatCompact({}), "");
    // The role set is the filter: each of its roles passes on its own.
    for (const auto& role : AccessibilityExtractor::interactiveRoles()) {
        EXPECT_EQ(AccessibilityExtractor::filterInteractive({element(0, role.c_str(), "x")}).size(),
                  1u)
            << role;
    }
}

class BrowserTest : public ExtractorTest {
  protected:
    void SetUp() override {
        ExtractorTest::SetUp();
        workspace.setRunning({RunningApplication{42, "org.mozilla.firefox", "Firefox"}});
    }
    std::optional<std::string> url() {
        return AccessibilityExtractor::extractBrowserURL(ax, workspace, "org.mozilla.firefox");
    }
    AXElement field(const AXElement& parent, const std::string& subrole,
                    const std::string& description, AXValue value) {
        auto f = ax.addChild(parent, "AXTextField", "", {10, 10, 300, 20});
        ax.setAttribute(f, "AXSubrole", subrole);
        ax.setAttribute(f, "AXDescription", description);
        ax.setAttribute(f, "AXValue", std::move(value));
        return f;
    }
};

TEST_F(BrowserTest, SearchGoesPastAnAddressFieldWithoutTextToTheFirstTextValue) {
    auto toolbar = ax.addChild(window, "AXToolbar", "Navigation", {0, 0, 800, 40});
    auto broken = field(toolbar, "AXURLField", "", 1.0);
    // Inside the field without text: never searched.
    field(broken, "AXURLField", "", std::string("https://inside.example/"));
    auto group = unlabelledGroup(toolbar);
    field(group, "", "Search or enter ADDRESS", std::string("https://example.org/"));
    field(window, "AXURLField", "", std::string("https://later.example/"));
    EXPECT_EQ(url(), "https://example.org/");
}

TEST_F(BrowserTest, OnlyTextFieldsCountAndTheSearchStopsBelowDepthSeven) {
    auto notAField = ax.addChild(window, "AXStaticText", "", {0, 0, 10, 10});
    ax.setAttribute(notAField, "AXSubrole", std::string("AXURLField"));
    ax.setAttribute(notAField, "AXValue", std::string("https://static.example/"));
    EXPECT_EQ(url(), std::nullopt);

    // The window is depth 0; a field at depth 8 is out of reach, one at depth 7 is found.
    auto parent = window;
    for (int depth = 1; depth <= 7; ++depth) parent = unlabelledGroup(parent);
    field(parent, "AXURLField", "", std::string("https://too.deep/"));
    EXPECT_EQ(url(), std::nullopt);

    parent = window;
    for (int depth = 1; depth <= 6; ++depth) parent = unlabelledGroup(parent);
    field(parent, "AXURLField", "", std::string("https://deep.enough/"));
    EXPECT_EQ(url(), "https://deep.enough/");
}

TEST_F(BrowserTest, NeedsARunningApplicationWithAWindow) {
    field(window, "AXURLField", "", std::string("https://example.org/"));
    EXPECT_EQ(AccessibilityExtractor::extractBrowserURL(ax, workspace, "org.mozilla.Firefox"),
              std::nullopt);
    ax.setAttribute(app, "AXWindows", std::vector<AXElement>{});
    EXPECT_EQ(url(), std::nullopt);
    ax.failAttribute(app, "AXWindows");
    EXPECT_EQ(url(), std::nullopt);
}

class ModalTest : public ExtractorTest {
  protected:
    AccessibilityExtractor::ModalInfo modal() {
        return AccessibilityExtractor::detectModal(ax, workspace, "org.example.Editor");
    }
};

TEST_F(ModalTest, FirstSheetOfTheFirstWindow) {
    ax.setAttribute(window, "AXSheets", std::vector<AXElement>{});
    EXPECT_FALSE(modal().isModal);
    auto sheet = ax.createElement();
    ax.setAttribute(sheet, "AXTitle", std::string("Save As"));
    ax.setAttribute(sheet, "AXPosition", Point{100, 50});
    ax.setAttribute(sheet, "AXSize", Size{400, 300});
    auto second = ax.createElement();
    ax.setAttribute(second, "AXTitle", std::string("Second"));
    ax.setAttribute(window, "AXSheets", std::vector<AXElement>{sheet, second});
    EXPECT_EQ(modal(),
              (AccessibilityExtractor::ModalInfo{true, "Save As", Rect{100, 50, 400, 300}}));

    ax.setAttribute(sheet, "AXTitle", 7.0);
    ax.removeAttribute(sheet, "AXSize");
    EXPECT_EQ(modal(), (AccessibilityExtractor::ModalInfo{true, std::nullopt, std::nullopt}));
}

TEST_F(ModalTest, ModalWindowItself) {
    ax.setAttribute(window, "AXModal", true);
    EXPECT_EQ(modal(), (AccessibilityExtractor::ModalInfo{true, "Main", Rect{0, 0, 800, 600}}));
}

TEST_F(ModalTest, FocusedWindowCountsOnlyWithADialogSubrole) {
    auto dialog = ax.addWindow(app, "Preferences", {50, 50, 300, 200});
    ax.setAttribute(app, "AXFocusedWindow", dialog);
    for (const char* subrole : {"AXDialog", "AXSheet", "AXSystemDialog"}) {
        ax.setAttribute(dialog, "AXSubrole", std::string(subrole));
        EXPECT_EQ(modal(),
                  (AccessibilityExtractor::ModalInfo{true, "Preferences", Rect{50, 50, 300, 200}}))
            << subrole;
    }
    for (const char* subrole : {"AXStandardWindow", "AXFloatingWindow", "axdialog"}) {
        ax.setAttribute(dialog, "AXSubrole", std::string(subrole));
        ax.setAttribute(dialog, "AXTitle", std::string("Dialog"));
        EXPECT_EQ(modal(), AccessibilityExtractor::ModalInfo{}) << subrole;
    }
}

TEST_F(ModalTest, UnknownApplicationOrNoWindowIsNotModal) {
    ax.setAttribute(window, "AXModal", true);
    EXPECT_FALSE(AccessibilityExtractor::detectModal(ax, workspace, "org.example.other").isModal);
    ax.setAttribute(app, "AXWindows", std::vector<AXElement>{});
    EXPECT_FALSE(modal().isModal);
}

}  // namespace
