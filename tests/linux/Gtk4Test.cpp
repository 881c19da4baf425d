// GTK 4 through the AT-SPI adapter: gtk4-widget-factory on the private desktop, its widgets
// listed where the screen shows them and the pages it does not show left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "LinuxTestSupport.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Gtk4Test = DesktopTest;

void click(EventPosterPort& poster, Point p) {
    for (auto kind : {SyntheticEvent::Kind::leftMouseDown, SyntheticEvent::Kind::leftMouseUp}) {
        poster.post(*poster.createMouseEvent(kind, p));
    }
}

// The bounding box of the pixels around `frame` (`margin` px on every side) that differ from
// the background, taken as the colour at that area's corner.
std::optional<Rect> inkAround(const Image& image, const Rect& frame, int margin = 6) {
    const int x0 = std::max(0, int(frame.x) - margin), y0 = std::max(0, int(frame.y) - margin);
    const int x1 = std::min(image.width, int(frame.maxX()) + margin);
    const int y1 = std::min(image.height, int(frame.maxY()) + margin);
    const auto* bg = image.pixel(x0, y0);
    int minX = x1, minY = y1, maxX = -1, maxY = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto* p = image.pixel(x, y);
            const int diff =
                std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]);
            if (diff < 60) continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return std::nullopt;
    return Rect{double(minX), double(minY), double(maxX - minX + 1), double(maxY - minY + 1)};
}

// The first enabled element of that role and title with a frame (an unchecked one when asked).
const FoundElement* findFramed(const std::vector<FoundElement>& all, const std::string& role,
                               const std::string& title, bool unchecked = false) {
    for (const auto& e : all) {
        if (e.role == role && e.title == title && e.enabled && e.frame &&
            (!unchecked || numericValue(e.value) == 0.0))
            return &e;
    }
    return nullptr;
}

TEST_F(Gtk4Test, WidgetFactoryIsListedWhereTheScreenShowsIt) {
    auto app = startGtk4WidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, app->pid()));
    auto elements = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findFramed(all, "AXCheckBox", "checkbutton", true) != nullptr;
    });
    ASSERT_GT(elements.size(), 2u);
    EXPECT_EQ(elements[1].role, "AXWindow");
    ASSERT_TRUE(elements[1].frame);
    const Rect window = *elements[1].frame;

    int buttons = 0, checkBoxes = 0, switches = 0, textFields = 0, sliders = 0;
    for (const auto& e : elements) {
        buttons += e.role == "AXButton";
        checkBoxes += e.role == "AXCheckBox" && e.title == "checkbutton";
        // Switches carry no label; GTK's class name is no name.
        switches += e.role == "AXCheckBox" && e.title.empty() && e.frame && e.frame->width == 48 &&
                    e.frame->height == 24;
        textFields += e.role == "AXTextField";
        sliders += e.role == "AXSlider";
        EXPECT_NE(e.title.rfind("Gtk", 0), 0u) << e.role << " " << e.title;
        if (!e.frame || e.role == "AXWindow") continue;
        // Every frame lies in the window at least in part, with a size.
        EXPECT_GT(e.frame->width, 0) << e.role << " " << e.title;
        EXPECT_LT(e.frame->x, window.maxX()) << e.role << " " << e.title;
        EXPECT_LT(e.frame->y, window.maxY()) << e.role << " " << e.title;
        EXPECT_GT(e.frame->maxX(), window.x) << e.role << " " << e.title;
        EXPECT_GT(e.frame->maxY(), window.y) << e.role << " " << e.title;
    }
    EXPECT_GE(buttons, 5);
    EXPECT_GE(checkBoxes, 4);
    EXPECT_GE(switches, 2);
    EXPECT_GE(textFields, 4);
    EXPECT_GE(sliders, 3);
    EXPECT_TRUE(findElement(elements, "AXButton", "Close"));
    // The stack switcher's tabs are all there; only the first page's contents are: the second
    // page's own switcher ("News", "Logo") is not, nor the third page's notebook tabs.
    for (const std::string tab : {"Page _1", "Page _2", "Page _3"})
        EXPECT_TRUE(findElement(elements, "AXTab", tab)) << tab;
    EXPECT_FALSE(findElement(elements, "AXTab", "News"));
    EXPECT_FALSE(findElement(elements, "AXStaticText", "Pages"));

    // The screen draws each widget where its frame is: a check button's box and label inside
    // it, a button's face around it (GTK 4 reports a button without its padding), centred on
    // the same point either way.
    auto display = desktop->windowSystem().mainDisplayImage();
    ASSERT_TRUE(display);
    for (auto [role, title] : std::vector<std::pair<std::string, std::string>>{
             {"AXCheckBox", "checkbutton"}, {"AXButton", "togglebutton"}}) {
        const FoundElement* e = findFramed(elements, role, title);
        ASSERT_TRUE(e) << title;
        const Rect frame = *e->frame;
        const auto ink = inkAround(*display, frame);
        ASSERT_TRUE(ink) << title;
        const bool inside = ink->x >= frame.x - 1 && ink->y >= frame.y - 1 &&
                            ink->maxX() <= frame.maxX() + 1 && ink->maxY() <= frame.maxY() + 1;
        const bool around = frame.x >= ink->x && frame.y >= ink->y && frame.maxX() <= ink->maxX() &&
                            frame.maxY() <= ink->maxY();
        EXPECT_TRUE(inside || around) << title << ": ink " << ink->x << "," << ink->y << " "
                                      << ink->width << "x" << ink->height;
        EXPECT_GE(ink->width, frame.width / 2) << title;
        EXPECT_NEAR(ink->midY(), frame.midY(), 2.5) << title;
        if (around) {
            EXPECT_NEAR(ink->midX(), frame.midX(), 2.5) << title;
        }
    }

    // Another page shown: its contents replace the first page's.
    const FoundElement* page2 = findElement(elements, "AXTab", "Page _2");
    ASSERT_TRUE(page2 && page2->frame);
    click(desktop->eventPoster(), page2->frame->center());
    auto after = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findElement(all, "AXTab", "News") != nullptr;
    });
    EXPECT_TRUE(findElement(after, "AXTab", "News"));
    EXPECT_FALSE(findElement(after, "AXCheckBox", "checkbutton"));
}

// The primary menu's popover shows on a surface of its own, apart from where GTK 4 says it is:
// its items are listed where that surface shows them.
TEST_F(Gtk4Test, AnOpenPopoverMenuIsListedWhereItShows) {
    auto app = startGtk4WidgetFactory();
    ASSERT_TRUE(waitForFrontmost(*desktop, app->pid()));
    auto elements = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findFramed(all, "AXButton", "Minimize") != nullptr;
    });
    // The menu button is the last framed button of the header bar left of "Minimize".
    const Rect minimize = *findFramed(elements, "AXButton", "Minimize")->frame;
    const FoundElement* menu = nullptr;
    for (const auto& e : elements) {
        if (e.frame && e.frame->maxX() <= minimize.x && e.frame->x > minimize.x - 120 &&
            e.frame->y < minimize.maxY() && e.frame->maxY() > minimize.y && e.frame->width > 20)
            menu = &e;
    }
    ASSERT_TRUE(menu);
    click(desktop->eventPoster(), menu->frame->center());
    auto open = waitForTree(*desktop, app->pid(), [](auto& all) {
        return findFramed(all, "AXMenuItem", "Fullscreen") != nullptr;
    });
    const FoundElement* item = findFramed(open, "AXMenuItem", "Fullscreen");
    ASSERT_TRUE(item) << "the open menu's items are not listed";
    const Rect frame = *item->frame;
    // The item's text and shortcut are drawn inside its frame, on the menu's own background
    // (the row above may be highlighted, so nothing around the frame is looked at).
    auto display = desktop->windowSystem().mainDisplayImage();
    ASSERT_TRUE(display);
    const auto ink = inkAround(*display, frame, 0);
    ASSERT_TRUE(ink) << "nothing drawn where the item is said to be";
    EXPECT_GE(ink->width, 40) << "no text where the item is said to be";
    EXPECT_NEAR(ink->midY(), frame.midY(), 3);
    // Below the button it opens from, not on top of it.
    EXPECT_GT(frame.y, menu->frame->maxY());
}

}  // namespace
}  // namespace nuvrel::test
