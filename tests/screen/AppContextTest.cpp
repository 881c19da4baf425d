#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"
#include "screen/AppClassifier.h"
#include "screen/AppContextBuilder.h"

using namespace nuvrel;

namespace {

TEST(AppClassifierTest, ComparesIdentifiersExactly) {
    struct Case {
        const char* id;
        AppCategory expected;
    };
    const Case cases[] = {
        {"com.google.Chrome", AppCategory::browser},
        {"com.google.chrome", AppCategory::native},
        {"org.mozilla.firefox", AppCategory::browser},
        {"firefox-esr", AppCategory::browser},
        {"Firefox", AppCategory::native},
        {"firefox ", AppCategory::native},
        {"com.microsoft.VSCode", AppCategory::electron},
        {"code", AppCategory::electron},
        {"com.obsproject.Studio", AppCategory::electron},
        {"com.apple.finder", AppCategory::native},
        {"org.gnome.Nautilus", AppCategory::native},
        {"", AppCategory::native},
    };
    for (const auto& c : cases) EXPECT_EQ(AppClassifier::classify(c.id), c.expected) << c.id;
}

TEST(AppClassifierTest, EachSetDecidesItsCategoryAndTheyDoNotOverlap) {
    for (const auto& id : AppClassifier::browserAppIds()) {
        EXPECT_EQ(AppClassifier::classify(id), AppCategory::browser) << id;
        EXPECT_FALSE(AppClassifier::electronAppIds().contains(id)) << id;
        // Exact comparison: a longer identifier is another application.
        EXPECT_EQ(AppClassifier::classify(id + ".helper"), AppCategory::native) << id;
    }
    for (const auto& id : AppClassifier::electronAppIds()) {
        EXPECT_EQ(AppClassifier::classify(id), AppCategory::electron) << id;
        EXPECT_EQ(AppClassifier::classify(id + ".helper"), AppCategory::native) << id;
    }
}

class AppContextBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        workspace.setFrontmost(RunningApplication{7, "org.mozilla.firefox", "Firefox"});
        app = ax.addApplication(7);
        window = ax.addWindow(app, "Inbox", {0, 0, 1200, 800});
        auto address = ax.addChild(window, RoleKind::textField, "", {100, 40, 600, 24});
        ax.update(address, [](AccessibleNode& n) { n.subrole = SubroleKind::urlField; });
        ax.update(address, [](AccessibleNode& n) { n.value = "https://mail.example/"; });
    }

    AppContext build(const std::string& appId, bool includeURL,
                     std::optional<std::string> title = "Inbox — Mail") {
        return AppContextBuilder::makeForActiveApp(ax, workspace, appId, title, includeURL);
    }

    SimDesktop desktop;
    SimAccessibility& ax = desktop.accessibility();
    SimWorkspace& workspace = desktop.workspace();
    AXElement app;
    AXElement window;
};

TEST_F(AppContextBuilderTest, ReadsTheAddressOnlyWhenAskedAndOnlyForBrowsers) {
    EXPECT_EQ(build("org.mozilla.firefox", true),
              (AppContext{"org.mozilla.firefox", "Firefox", "Inbox — Mail", AppCategory::browser,
                          false, std::nullopt, "https://mail.example/"}));
    EXPECT_EQ(build("org.mozilla.firefox", false).browserURL, std::nullopt);

    workspace.setFrontmost(RunningApplication{7, "org.example.Notes", "Notes"});
    const auto native = build("org.example.Notes", true, std::nullopt);
    EXPECT_EQ(native, (AppContext{"org.example.Notes", "Notes", std::nullopt, AppCategory::native,
                                  false, std::nullopt, std::nullopt}));
}

TEST_F(AppContextBuilderTest, AnOpenSheetMakesTheContextModal) {
    workspace.setFrontmost(RunningApplication{7, "org.example.Notes", "Notes"});
    ax.addChild(window, RoleKind::sheet, "Save As", {100, 100, 300, 200});
    const auto context = build("org.example.Notes", true, "Untitled");
    EXPECT_TRUE(context.isModal);
    EXPECT_EQ(context.modalTitle, "Save As");
    EXPECT_EQ(context.promptDescription(),
              "App: Notes (org.example.Notes)\nWindow: \"Untitled\"\nApp type: native\n"
              "A dialog 'Save As' is currently open. Focus on elements within this dialog.");
}

TEST_F(AppContextBuilderTest, NameComesFromTheFrontmostApplicationOrIsUnknown) {
    workspace.setFrontmost(std::nullopt);
    workspace.setRunning({RunningApplication{7, "org.mozilla.firefox", "Firefox"}});
    EXPECT_EQ(build("org.mozilla.firefox", true).appName, "Unknown");
    workspace.setFrontmost(RunningApplication{9, "org.example.other", std::nullopt});
    EXPECT_EQ(build("org.mozilla.firefox", true).appName, "Unknown");
    workspace.setFrontmost(RunningApplication{9, "org.example.other", "Other"});
    EXPECT_EQ(build("org.mozilla.firefox", true).appName, "Other");
}

TEST_F(AppContextBuilderTest, AnApplicationWithoutATreeIsNotModalAndHasNoAddress) {
    ax.setTrusted(false);
    const auto context = build("org.mozilla.firefox", true);
    EXPECT_FALSE(context.isModal);
    EXPECT_EQ(context.browserURL, std::nullopt);
    EXPECT_EQ(context.category, AppCategory::browser);
}

}  // namespace
