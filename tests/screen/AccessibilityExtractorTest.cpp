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
        return ax.addChild(parent, RoleKind::group, "", {10, 10, 300, 300});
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
    auto save = ax.addChild(group, RoleKind::button, "", {20, 20, 80, 30});
    ax.update(save, [](AccessibleNode& n) { n.description = "Save"; });
    // Neither title nor description: not recorded, but its children are walked.
    auto bare = ax.addChild(group, RoleKind::group, "", {20, 60, 200, 200});
    auto inner = ax.addChild(bare, RoleKind::staticText, "Inner", {30, 70, 50, 20});
    ax.addChild(save, RoleKind::image, "Icon", {22, 22, 16, 16});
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
        auto e = ax.addChild(window, RoleKind::button, c.label, c.frame);
        // Descended into even when not recorded.
        ax.addChild(e, RoleKind::staticText, std::string("child of ") + c.label, {10, 10, 20, 20});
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

TEST_F(ExtractorTest, NodeFieldsPassThroughAndAFailedReadSkipsItsSubtree) {
    auto e = ax.addChild(window, RoleKind::checkBox, "", {10, 10, 20, 20});
    ax.update(e, [](AccessibleNode& n) {
        n.description = "Wrap lines";
        n.focused = true;
        n.roleDescription = "check box";
        n.subrole = ElementSubrole::fromWire("AXToggle");
        n.placeholder = "  as reported ";
    });
    auto broken = ax.addChild(window, RoleKind::button, "Broken", {40, 10, 20, 20});
    ax.addChild(broken, RoleKind::staticText, "Under the broken one", {40, 10, 20, 20});
    ax.failReads(broken);
    auto disabled = ax.addChild(window, RoleKind::button, "Off", {70, 10, 20, 20});
    ax.update(disabled, [](AccessibleNode& n) {
        n.enabled = false;
        n.selected = true;
    });

    const auto elements = extract();
    ASSERT_EQ(labels(elements), (std::vector<std::string>{"Main", "Wrap lines", "Off"}));
    const auto& box = elements[1];
    EXPECT_EQ(box.role, RoleKind::checkBox);
    EXPECT_TRUE(box.isEnabled);
    EXPECT_TRUE(box.isFocused);
    EXPECT_FALSE(box.isSelected);
    EXPECT_EQ(box.roleDescription, "check box");
    EXPECT_EQ(box.subrole.wireName(), "AXToggle");
    EXPECT_EQ(box.placeholder, "  as reported ");
    EXPECT_EQ(box.value, std::nullopt);
    EXPECT_FALSE(elements[2].isEnabled);
    EXPECT_TRUE(elements[2].isSelected);

    // An element without a frame is walked but not listed.
    auto bare = ax.createElement();
    ax.appendChild(window, bare);
    ax.update(bare, [](AccessibleNode& n) { n.title = "Bare"; });
    ax.addChild(bare, RoleKind::none, "Roleless", {0, 0, 10, 10});
    const auto again = extract();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3].label, "Roleless");
    EXPECT_EQ(again[3].role, RoleKind::none);
    EXPECT_EQ(again[3].parentLabel, "Bare");
    EXPECT_EQ(again[3].roleDescription, "");
    EXPECT_TRUE(again[3].isEnabled);
    EXPECT_FALSE(again[3].isFocused);
}

TEST_F(ExtractorTest, ValuesAreTrimmedCutAndOnlyText) {
    const std::string fifty(50, 'a');
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"trimmed", std::string("  hello \n"), "hello"},
        {"only spaces", std::string("   \t\n"), std::nullopt},
        {"unicode spaces", std::string("\u00A0x y\u2003\u2028"), "x y"},
        {"none", std::nullopt, std::nullopt},
        {"fifty", fifty, fifty},
        {"sixty", fifty + std::string(10, 'b'), fifty + "..."},
        {"fifty after trimming", "  " + fifty + "  ", fifty},
        {"cut keeps clusters whole", std::string(49, 'a') + family + "bc",
         std::string(49, 'a') + family + "..."},
        {"fifty clusters of many bytes", std::string(48, 'a') + family + family,
         std::string(48, 'a') + family + family},
    };
    for (const auto& c : cases) {
        auto e = ax.addChild(window, RoleKind::textField, c.name, {10, 10, 100, 20});
        ax.update(e, [&](AccessibleNode& n) { n.value = c.value; });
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
        ax.addChild(group, RoleKind::button, "b" + std::to_string(i), {10, 10, 20, 20});
    }
    ax.addChild(window, RoleKind::button, "after the group", {10, 10, 20, 20});
    auto before = ax.readCount();
    const auto elements = extract();
    const auto readsWhenFull = ax.readCount() - before;
    ASSERT_EQ(elements.size(), 400u);
    EXPECT_EQ(elements.front().label, "Main");
    EXPECT_EQ(elements.back().label, "b398");
    for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i].index, std::int64_t(i));
    // Nothing past the full list is read: a thousand more elements after it cost no read.
    for (int i = 0; i < 1000; ++i) ax.addChild(window, RoleKind::button, "later", {10, 10, 20, 20});
    before = ax.readCount();
    EXPECT_EQ(extract().size(), 400u);
    EXPECT_EQ(ax.readCount() - before, readsWhenFull);
}

TEST_F(ExtractorTest, WalksDepthsZeroToTwentyFour) {
    auto parent = window;
    for (int depth = 2; depth <= 30; ++depth) {
        parent =
            ax.addChild(parent, RoleKind::group, "d" + std::to_string(depth), {10, 10, 20, 20});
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
    auto element = [](std::int64_t index, ElementRole role, const char* label) {
        AXElementInfo e;
        e.index = index;
        e.role = std::move(role);
        e.label = label;
        return e;
    };
    const std::vector<AXElementInfo> all = {
        element(0, RoleKind::window, "Main"),
        element(1, RoleKind::button, "OK"),
        element(2, RoleKind::staticText, "Hello"),
        element(3, RoleKind::link, "Say \"hi\""),
        element(4, RoleKind::toolbar, "Tools"),
        element(5, ElementRole::fromWire("AXbutton"), "case matters"),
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
    for (RoleKind role : AccessibilityExtractor::interactiveRoles()) {
        EXPECT_EQ(AccessibilityExtractor::filterInteractive({element(0, role, "x")}).size(), 1u)
            << ElementRole(role).wireName();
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
    AXElement field(const AXElement& parent, SubroleKind subrole, const std::string& description,
                    std::optional<std::string> value) {
        auto f = ax.addChild(parent, RoleKind::textField, "", {10, 10, 300, 20});
        ax.update(f, [&](AccessibleNode& n) {
            n.subrole = subrole;
            n.description = description;
            n.value = std::move(value);
        });
        return f;
    }
};

TEST_F(BrowserTest, SearchGoesPastAnAddressFieldWithoutTextToTheFirstTextValue) {
    auto toolbar = ax.addChild(window, RoleKind::toolbar, "Navigation", {0, 0, 800, 40});
    auto broken = field(toolbar, SubroleKind::urlField, "", std::nullopt);
    // Inside the field without text: never searched.
    field(broken, SubroleKind::urlField, "", std::string("https://inside.example/"));
    auto group = unlabelledGroup(toolbar);
    field(group, SubroleKind::none, "Search or enter ADDRESS", std::string("https://example.org/"));
    field(window, SubroleKind::urlField, "", std::string("https://later.example/"));
    EXPECT_EQ(url(), "https://example.org/");
}

TEST_F(BrowserTest, OnlyTextFieldsCountAndTheSearchStopsBelowDepthSeven) {
    auto notAField = ax.addChild(window, RoleKind::staticText, "", {0, 0, 10, 10});
    ax.update(notAField, [](AccessibleNode& n) {
        n.subrole = SubroleKind::urlField;
        n.value = "https://static.example/";
    });
    EXPECT_EQ(url(), std::nullopt);

    // The window is depth 0; a field at depth 8 is out of reach, one at depth 7 is found.
    auto parent = window;
    for (int depth = 1; depth <= 7; ++depth) parent = unlabelledGroup(parent);
    field(parent, SubroleKind::urlField, "", std::string("https://too.deep/"));
    EXPECT_EQ(url(), std::nullopt);

    parent = window;
    for (int depth = 1; depth <= 6; ++depth) parent = unlabelledGroup(parent);
    field(parent, SubroleKind::urlField, "", std::string("https://deep.enough/"));
    EXPECT_EQ(url(), "https://deep.enough/");
}

TEST_F(BrowserTest, NeedsARunningApplicationWithAWindow) {
    field(window, SubroleKind::urlField, "", std::string("https://example.org/"));
    EXPECT_EQ(AccessibilityExtractor::extractBrowserURL(ax, workspace, "org.mozilla.Firefox"),
              std::nullopt);
    ax.failReads(app);
    EXPECT_EQ(url(), std::nullopt);
    auto other = ax.addApplication(43);
    workspace.setRunning({RunningApplication{43, "org.mozilla.firefox", "Firefox"}});
    EXPECT_EQ(url(), std::nullopt);  // no window
    field(ax.addWindow(other, "Other", {0, 0, 100, 100}), SubroleKind::urlField, "",
          std::string("https://example.org/"));
    EXPECT_EQ(url(), "https://example.org/");
}

class ModalTest : public ExtractorTest {
  protected:
    AccessibilityExtractor::ModalInfo modal() {
        return AccessibilityExtractor::detectModal(ax, workspace, "org.example.Editor");
    }
};

TEST_F(ModalTest, FirstSheetOfTheFirstWindow) {
    ax.addChild(window, RoleKind::button, "Not a sheet", {10, 10, 40, 20});
    EXPECT_FALSE(modal().isModal);
    auto sheet = ax.addChild(window, RoleKind::sheet, "Save As", {100, 50, 400, 300});
    ax.addChild(window, RoleKind::sheet, "Second", {0, 0, 10, 10});
    EXPECT_EQ(modal(),
              (AccessibilityExtractor::ModalInfo{true, "Save As", Rect{100, 50, 400, 300}}));

    ax.update(sheet, [](AccessibleNode& n) {
        n.title.clear();
        n.frame.reset();
    });
    EXPECT_EQ(modal(), (AccessibilityExtractor::ModalInfo{true, std::nullopt, std::nullopt}));
}

TEST_F(ModalTest, ModalWindowItself) {
    ax.update(window, [](AccessibleNode& n) { n.modal = true; });
    EXPECT_EQ(modal(), (AccessibilityExtractor::ModalInfo{true, "Main", Rect{0, 0, 800, 600}}));
}

TEST_F(ModalTest, FocusedWindowCountsOnlyWithADialogSubrole) {
    auto dialog = ax.addWindow(app, "Preferences", {50, 50, 300, 200});
    ax.update(dialog, [](AccessibleNode& n) { n.active = true; });
    for (const char* subrole : {"AXDialog", "AXSheet", "AXSystemDialog"}) {
        ax.update(dialog,
                  [&](AccessibleNode& n) { n.subrole = ElementSubrole::fromWire(subrole); });
        EXPECT_EQ(modal(),
                  (AccessibilityExtractor::ModalInfo{true, "Preferences", Rect{50, 50, 300, 200}}))
            << subrole;
    }
    for (const char* subrole : {"AXStandardWindow", "AXFloatingWindow", "axdialog"}) {
        ax.update(dialog,
                  [&](AccessibleNode& n) { n.subrole = ElementSubrole::fromWire(subrole); });
        EXPECT_EQ(modal(), AccessibilityExtractor::ModalInfo{}) << subrole;
    }
    // A dialog that is not the focused window says nothing.
    ax.update(dialog, [](AccessibleNode& n) {
        n.subrole = SubroleKind::dialog;
        n.active = false;
    });
    EXPECT_EQ(modal(), AccessibilityExtractor::ModalInfo{});
}

TEST_F(ModalTest, UnknownApplicationOrNoWindowIsNotModal) {
    ax.update(window, [](AccessibleNode& n) { n.modal = true; });
    EXPECT_FALSE(AccessibilityExtractor::detectModal(ax, workspace, "org.example.other").isModal);
    ax.update(app, [](AccessibleNode& n) { n.children.clear(); });
    EXPECT_FALSE(modal().isModal);
}

}  // namespace
