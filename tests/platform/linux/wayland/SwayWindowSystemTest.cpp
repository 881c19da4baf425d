// The sway window system's conversions to the port's records, the pointer's stand-in and what
// counts as a change of screens.

#include "platform/linux/wayland/SwayWindowSystem.h"

#include <gtest/gtest.h>

namespace nuvrel::sway {
namespace {

SwayScreen screen(const char* name, Rect frame, bool focused = false, double scale = 1) {
    return {name, frame, frame, scale, focused};
}

TEST(SwayWindowSystem, WindowsBecomeRecordsWithTheClientArea) {
    SwayWindow tiled;
    tiled.id = 5;
    tiled.pid = 400;
    tiled.title = "Doc";
    tiled.frame = {0, 25, 1280, 775};
    tiled.content = {2, 25, 1276, 773};
    SwayWindow odd;
    odd.id = std::int64_t{1} << 40;
    auto infos = windowInfos({tiled, odd});
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].ownerPid, 400);
    EXPECT_EQ(infos[0].bounds, (Rect{2, 25, 1276, 773}));  // frame excluded, as on X11
    EXPECT_EQ(infos[0].windowId, 5u);
    EXPECT_EQ(infos[0].name, "Doc");
    EXPECT_FALSE(infos[1].windowId) << "an id beyond 32 bits is no window number";
    EXPECT_FALSE(infos[1].name);
}

TEST(SwayWindowSystem, ScreensKeepLayoutCoordinatesAndScale) {
    SwayScreen right = screen("B", {1280, 0, 500, 300}, false, 2);
    right.usable = {1280, 30, 500, 270};
    auto infos = screenInfos({screen("A", {0, 0, 1280, 800}), right});
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].frame, (Rect{1280, 0, 500, 300}));
    EXPECT_EQ(infos[1].workArea, (Rect{1280, 30, 500, 270}));
    EXPECT_EQ(infos[1].scale, 2.0);
}

TEST(SwayWindowSystem, PointerStandInIsTheFocusedScreensMiddle) {
    const SwayScreen a = screen("A", {0, 0, 1280, 800});
    const SwayScreen b = screen("B", {1280, 0, 400, 300});
    SwayScreen bFocused = b;
    bFocused.focused = true;
    EXPECT_EQ(pointerStandIn({a, bFocused}), (Point{1480, 150}));
    EXPECT_EQ(pointerStandIn({a, b}), (Point{640, 400})) << "no focus: the first screen";
    EXPECT_EQ(pointerStandIn({}), (Point{0, 0}));
}

TEST(SwayWindowSystem, OnlyRealLayoutChangesCount) {
    const std::vector<SwayScreen> one = {screen("A", {0, 0, 1280, 800}, true)};
    auto focusMoved = one;
    focusMoved[0].focused = false;
    auto resized = one;
    resized[0].frame.width = 1024;
    auto rescaled = one;
    rescaled[0].scale = 2;
    auto panel = one;
    panel[0].usable.y = 30;
    auto two = one;
    two.push_back(screen("B", {1280, 0, 400, 300}));

    EXPECT_FALSE(screensChanged(one, one));
    EXPECT_FALSE(screensChanged(one, focusMoved));
    EXPECT_TRUE(screensChanged(one, resized));
    EXPECT_TRUE(screensChanged(one, rescaled));
    EXPECT_TRUE(screensChanged(one, panel));
    EXPECT_TRUE(screensChanged(one, two));
    EXPECT_TRUE(screensChanged(std::nullopt, one)) << "nothing known before";
}

}  // namespace
}  // namespace nuvrel::sway
