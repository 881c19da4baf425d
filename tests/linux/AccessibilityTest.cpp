// The AT-SPI adapter against real applications: gtk3-widget-factory and the Qt probe.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>

#include "LinuxTestSupport.h"
#include "core/Log.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using AccessibilityTest = DesktopTest;

void click(EventPosterPort& poster, Point p) {
    for (auto kind : {SyntheticEvent::Kind::leftMouseDown, SyntheticEvent::Kind::leftMouseUp}) {
        poster.post(*poster.createMouseEvent(kind, p));
    }
}

TEST_F(AccessibilityTest, WidgetFactoryRolesLabelsAndFramesMatchTheScreen) {
    auto app = startWidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, app->pid()));
    auto front = desktop->workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->appId, "gtk3-widget-factory");
    EXPECT_EQ(front->displayName, "Widget Factory");
    EXPECT_TRUE(desktop->accessibility().isProcessTrusted());

    auto elements = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findElement(all, "AXCheckBox", "checkbutton") != nullptr;
    });
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].role, "AXApplication");
    EXPECT_EQ(elements[1].role, "AXWindow");
    EXPECT_EQ(elements[1].subrole, "AXStandardWindow");
    EXPECT_EQ(elements[1].title, "gtk3-widget-factory");  // from the window manager
    // One row of the mapping table per kind of widget on the first page.
    for (auto [role, title] :
         std::vector<std::pair<std::string, std::string>>{{"AXCheckBox", "checkbutton"},
                                                          {"AXRadioButton", "radiobutton"},
                                                          {"AXCheckBox", "togglebutton"},
                                                          {"AXButton", "Close"},
                                                          {"AXStaticText", "Inset"},
                                                          {"AXPopUpButton", "Left"},
                                                          {"AXTab", "page 1"},
                                                          {"AXButton", "link button"}}) {
        EXPECT_TRUE(findElement(elements, role, title)) << role << " '" << title << "'";
    }
    int textFields = 0, sliders = 0, incrementors = 0;
    for (const auto& e : elements) {
        textFields += e.role == "AXTextField";
        sliders += e.role == "AXSlider";
        incrementors += e.role == "AXIncrementor";
        // Every element kept is on screen: hidden widgets and placeholder extents are gone.
        if (!e.frame) continue;
        EXPECT_GE(e.frame->x, 0) << e.role << " " << e.title;
        EXPECT_GE(e.frame->y, 0) << e.role << " " << e.title;
        EXPECT_LE(e.frame->maxX(), 1920) << e.role << " " << e.title;
        EXPECT_LE(e.frame->maxY(), 1080) << e.role << " " << e.title;
    }
    EXPECT_GE(textFields, 3);
    EXPECT_GE(sliders, 2);
    EXPECT_GE(incrementors, 1);

    // The frames are where the widgets are: clicking the centre of an unchecked check button
    // checks it, and the adapter sees the new state.
    for (const std::string role : {"AXCheckBox"}) {
        const FoundElement* target = nullptr;
        for (const auto& e : elements) {
            if (e.role == role && e.title == "checkbutton" && e.enabled &&
                numericValue(e.value) == 0.0 && e.frame) {
                target = &e;
                break;
            }
        }
        ASSERT_TRUE(target);
        const Rect frame = *target->frame;
        click(desktop->eventPoster(), frame.center());
        auto after = waitForTree(*desktop, app->pid(), [&](auto& all) {
            for (const auto& e : all) {
                if (e.title == "checkbutton" && e.frame == frame)
                    return numericValue(e.value) == 1.0;
            }
            return false;
        });
        bool checked = false;
        for (const auto& e : after)
            checked = checked || (e.frame == frame && numericValue(e.value) == 1.0);
        EXPECT_TRUE(checked) << "clicking the centre of " << frame.x << "," << frame.y;
    }
}

TEST_F(AccessibilityTest, SecondPageReplacesTheFirstAfterClickingItsTab) {
    auto app = startWidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, app->pid()));
    auto elements = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findElement(all, "AXRadioButton", "Page 2") != nullptr;
    });
    const FoundElement* page2 = findElement(elements, "AXRadioButton", "Page 2");
    ASSERT_TRUE(page2 && page2->frame);
    click(desktop->eventPoster(), page2->frame->center());
    auto after = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findElement(all, "AXCheckBox", "checkbutton") == nullptr;
    });
    // Widgets of the hidden page are not SHOWING any more, so they are gone from the tree.
    EXPECT_FALSE(findElement(after, "AXCheckBox", "checkbutton"));
    EXPECT_FALSE(after.empty());
}

TEST_F(AccessibilityTest, LargeQtTreeIsReadWhole) {
    auto probe = startProbe({"--buttons", "600"});
    ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
    auto elements = waitForTree(*desktop, probe->pid(), [](auto& all) {
        return findElement(all, "AXButton", "B599") != nullptr;
    });
    int buttons = 0;
    for (const auto& e : elements) buttons += e.role == "AXButton" && e.title.starts_with("B");
    // All 600 reach the extractor, which keeps its first 400.
    EXPECT_EQ(buttons, 600);
    const FoundElement* b0 = findElement(elements, "AXButton", "B0");
    const FoundElement* b1 = findElement(elements, "AXButton", "B1");
    ASSERT_TRUE(b0 && b1 && b0->frame && b1->frame);
    EXPECT_EQ(b0->frame->width, 40);
    EXPECT_EQ(b1->frame->x - b0->frame->x, 42);
    EXPECT_TRUE(findElement(elements, "AXTextField", "Probe entry"));
    EXPECT_TRUE(findElement(elements, "AXCheckBox", "Probe check"));
}

TEST_F(AccessibilityTest, ModalDialogIsTheFirstWindowAndModal) {
    auto probe = startProbe({"--dialog"});
    ASSERT_TRUE(probe->waitForLine("dialog"));
    auto& ax = desktop->accessibility();
    // Once the window manager has activated the dialog it is listed first, and modal.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto app = ax.readNode(ax.applicationElement(probe->pid()));
            if (!app || app->children.empty()) return false;
            auto front = ax.readNode(app->children.front());
            return front && front->title == "Probe dialog" && front->modal;
        },
        std::chrono::seconds(15)));
    auto app = ax.readNode(ax.applicationElement(probe->pid()));
    ASSERT_TRUE(app);
    ASSERT_EQ(app->children.size(), 2u);
    auto dialog = ax.readNode(app->children[0]);
    auto main = ax.readNode(app->children[1]);
    ASSERT_TRUE(dialog && main);
    EXPECT_EQ(dialog->subrole, SubroleKind::dialog);
    EXPECT_TRUE(dialog->active);
    EXPECT_FALSE(main->modal);
    EXPECT_FALSE(main->active);
    EXPECT_EQ(main->title, "Nuvrel Probe");

    // A dialog whose window class is generic (LibreOffice's say "soffice" in front of
    // "libreoffice-writer") still names the application its owner window names.
    auto owner = desktop->workspace().frontmostApplication();
    ASSERT_TRUE(owner && owner->pid == probe->pid());
    ASSERT_EQ(runProgram({"sh", "-c",
                          "xprop -id \"$(xdotool search --onlyvisible --name '^Probe dialog$')\" "
                          "-f WM_CLASS 8s -set WM_CLASS nuvrel-generic-dialog"}),
              0);
    auto front = desktop->workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->appId, owner->appId);
    EXPECT_EQ(front->displayName, owner->displayName);
    EXPECT_NE(front->appId, "nuvrel-generic-dialog");
}

TEST_F(AccessibilityTest, FrozenApplicationCostsLittleAndOthersAreNeverAsked) {
    auto probe = startProbe();
    auto other = startWidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, other->pid()));
    auto& ax = desktop->accessibility();
    // Only the frontmost application's process is read.
    EXPECT_FALSE(ax.applicationElement(probe->pid()).valid());
    ASSERT_TRUE(waitUntil([&] { return ax.applicationElement(other->pid()).valid(); }));

    // Healthy reads of this tree take a fraction of a second; the bus's own backstop is 10 s.
    // Well between the two: the 250 ms stall limit ended the read, not the backstop.
    constexpr auto kBounded = std::chrono::seconds(5);
    LogCapture log;
    kill(other->pid(), SIGSTOP);
    auto start = std::chrono::steady_clock::now();
    auto frozen = ax.applicationElement(other->pid());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBounded);
    EXPECT_FALSE(frozen.valid());
    EXPECT_EQ(log.countPrefix("[Nuvrel] AX: application "), 1u);
    // Asked again at once, it is not waited for a second time: no second stall, no second line.
    EXPECT_FALSE(ax.applicationElement(other->pid()).valid());
    EXPECT_EQ(log.countPrefix("[Nuvrel] AX: application "), 1u);

    kill(other->pid(), SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return ax.applicationElement(other->pid()).valid(); },
                          std::chrono::seconds(10)));
}

// The probe stops at a chosen point of the walk: when its trap element, two containers below the
// window, is asked for its state. The elements read before are kept.
TEST_F(AccessibilityTest, ApplicationFreezingOrExitingMidReadLeavesWhatWasRead) {
    auto& ax = desktop->accessibility();
    for (const char* trap : {"freeze", "exit"}) {
        SCOPED_TRACE(trap);
        auto probe = startProbe({"--trap", trap});
        ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
        auto hasTrap = [](const std::vector<FoundElement>& all) {
            return findElement(all, "AXStaticText", "Probe trap") != nullptr;
        };
        // Unarmed, the trap answers like any element.
        ASSERT_TRUE(hasTrap(waitForTree(*desktop, probe->pid(), hasTrap)));
        const auto from = probe->lineCount();
        ASSERT_EQ(kill(probe->pid(), SIGUSR1), 0);
        ASSERT_TRUE(probe->waitForLine("armed", from));

        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        const auto app = ax.applicationElement(probe->pid());
        // Bounded by the 250 ms stall limit, not by the bus's 10 s backstop.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        const auto elements = flatten(ax, app);
        const auto* entry = findElement(elements, "AXTextField", "Probe entry");
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->frame);
        EXPECT_TRUE(findElement(elements, "AXButton", "Probe button"));
        EXPECT_FALSE(findElement(elements, "AXStaticText", "Probe trap"));

        if (std::string(trap) == "freeze") {
            // A frozen application is skipped for a while, and read whole once it runs again.
            EXPECT_EQ(log.countPrefix("[Nuvrel] AX: application "), 1u);
            ASSERT_EQ(kill(probe->pid(), SIGCONT), 0);
            EXPECT_TRUE(hasTrap(waitForTree(*desktop, probe->pid(), hasTrap)));
        } else {
            // The bus answers for an application that is gone: no stall, nothing to skip.
            EXPECT_EQ(log.countPrefix("[Nuvrel] AX: application "), 0u);
            EXPECT_FALSE(ax.applicationElement(probe->pid()).valid());
        }
    }
}

}  // namespace
}  // namespace nuvrel::test
