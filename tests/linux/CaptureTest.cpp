// Windows, screens and pixels through the X11 window-system port.

#include <gtest/gtest.h>

#include "LinuxTestSupport.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using CaptureTest = DesktopTest;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb pixelAt(const Image& image, int x, int y) {
    const auto* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

TEST_F(CaptureTest, ActiveWindowAndDisplayShowThePatternWhereItIs) {
    auto probe = startProbe({"--pattern", "--title", "Probe capture"});
    ASSERT_TRUE(waitForFrontmost(*desktop, probe->pid()));
    ASSERT_TRUE(waitForSettledWindow(*desktop, probe->pid()));
    auto& ws = desktop->windowSystem();

    auto windows = ws.onScreenWindows();
    ASSERT_TRUE(windows && !windows->empty());
    const WindowInfo& front = windows->front();  // front to back: the active one first
    EXPECT_EQ(front.ownerPid, probe->pid());
    EXPECT_EQ(front.name, "Probe capture");
    ASSERT_TRUE(front.bounds && front.windowId);
    const Rect bounds = *front.bounds;

    // Where the accessibility tree says the pattern is (top-left global coordinates).
    auto elements = waitForTree(*desktop, probe->pid(), [](auto& all) {
        auto* p = findElement(all, "AXUnknown", "Probe pattern");
        if (!p) p = findElement(all, "AXGroup", "Probe pattern");
        return p && p->frame;
    });
    const FoundElement* pattern = findElement(elements, "AXUnknown", "Probe pattern");
    if (!pattern) pattern = findElement(elements, "AXGroup", "Probe pattern");
    ASSERT_TRUE(pattern && pattern->frame);
    const Rect pf = *pattern->frame;
    EXPECT_EQ(pf.width, 200);
    EXPECT_TRUE(bounds.contains(pf.origin()));

    auto window = ws.windowImage(*front.windowId, bounds);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, bounds.width);
    EXPECT_EQ(window->height, bounds.height);
    auto display = ws.mainDisplayImage();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->width, 1920);
    EXPECT_EQ(display->height, 1080);

    const struct {
        double dx, dy;
        Rgb colour;
    } quadrants[] = {{50, 50, {255, 0, 0}},
                     {150, 50, {0, 255, 0}},
                     {50, 150, {0, 0, 255}},
                     {150, 150, {255, 255, 255}}};
    for (const auto& q : quadrants) {
        const int gx = static_cast<int>(pf.x + q.dx), gy = static_cast<int>(pf.y + q.dy);
        EXPECT_EQ(pixelAt(*display, gx, gy), q.colour) << "display at " << gx << "," << gy;
        EXPECT_EQ(
            pixelAt(*window, gx - static_cast<int>(bounds.x), gy - static_cast<int>(bounds.y)),
            q.colour)
            << "window at " << gx << "," << gy;
    }
    // Captures again reuse the shared-memory segment and stay right.
    auto again = ws.windowImage(*front.windowId, bounds);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rgba, window->rgba);

    // A window that is gone yields nothing.
    EXPECT_FALSE(ws.windowImage(0x7ffffff, bounds));
}

TEST_F(CaptureTest, ScreensAndPointerAreInYUpScreenCoordinates) {
    auto& ws = desktop->windowSystem();
    EXPECT_EQ(ws.mainDisplaySize(), (Size{1920, 1080}));
    EXPECT_EQ(ws.primaryScreenScale(), 1.0);
    auto screens = ws.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(ws.screenCaptureAllowed());

    auto& poster = desktop->eventPoster();
    poster.post(*poster.createMouseEvent(SyntheticEvent::Kind::mouseMoved, {300, 100}));
    EXPECT_EQ(ws.pointerLocation(), (Point{300, 980}));
}

}  // namespace
}  // namespace nuvrel::test
