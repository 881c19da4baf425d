// Capture through wlr-screencopy on a real headless sway: the whole screen and a window's area
// match what grim (the reference screencopy client) captures, and a region of a scaled output
// comes in that output's pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "linux/GrimScreen.h"
#include "linux/LinuxTestSupport.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/wayland/SwayWindowSystem.h"
#include "platform/linux/wayland/screencopy/WlrScreencopy.h"
#include "support/TestSupport.h"

namespace nuvrel::sway {
namespace {

// The share of pixels of `a` that differ from `b` at offset (dx, dy) of `b`.
double differing(const Image& a, const Image& b, int dx = 0, int dy = 0) {
    std::size_t diff = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.pixel(x, y), b.pixel(x + dx, y + dy), 3) != 0) ++diff;
    return double(diff) / (double(a.width) * a.height);
}

std::size_t colours(const Image& image) {
    std::set<std::uint32_t> seen;
    for (int y = 0; y < image.height; y += 4)
        for (int x = 0; x < image.width; x += 4) {
            const std::uint8_t* p = image.pixel(x, y);
            seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    return seen.size();
}

class ScreencopyLive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("SWAYSOCK") && std::getenv("WAYLAND_DISPLAY"))
            << "run inside NUVREL_SESSION_WAYLAND=1 scripts/test-session";
        path = socketPathFromEnvironment();
    }
    std::string path;
};

TEST_F(ScreencopyLive, ScreenAndWindowMatchGrimsCapture) {
    test::ChildProcess factory({"gtk3-widget-factory"}, {"GDK_BACKEND=wayland"});
    SwayWindowSystem port(path, WlrScreencopy::connect());
    std::optional<std::vector<WindowInfo>> windows;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            windows = port.onScreenWindows();
            return windows && !windows->empty() && windows->front().ownerPid == factory.pid();
        },
        std::chrono::seconds(20)));
    const Rect bounds = *windows->front().bounds;
    // The window is drawn once its first frame is in: grim and we then see the same pixels,
    // but for a blinking text cursor.
    test::TempDir dir;
    ImageRef ours, reference;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            ours = port.mainDisplayImage();
            if (test::runProgram(
                    {"grim", "-t", "ppm", "-o", "HEADLESS-1", (dir / "grim.ppm").string()}) != 0)
                return false;
            reference = test::readPpm(test::readFile(dir / "grim.ppm"));
            return ours && reference && colours(*ours) > 20 && ours->width == reference->width &&
                   ours->height == reference->height && differing(*ours, *reference) < 0.002;
        },
        std::chrono::seconds(20)))
        << "ours " << (ours ? ours->width : 0) << "x" << (ours ? ours->height : 0) << ", "
        << (ours && reference && ours->width == reference->width ? differing(*ours, *reference)
                                                                 : 1.0)
        << " of the pixels differ";
    EXPECT_EQ(ours->width, 1280);
    EXPECT_EQ(ours->height, 800);

    // The window's area is the same part of the screen: compared with a whole-screen capture
    // taken right after it, as the widgets may still be animating.
    ImageRef window, screen;
    EXPECT_TRUE(test::waitUntil([&] {
        window = port.windowImage(*windows->front().windowId, bounds);
        screen = port.mainDisplayImage();
        return window && screen && window->width == static_cast<int>(bounds.width) &&
               window->height == static_cast<int>(bounds.height) &&
               differing(*window, *screen, static_cast<int>(bounds.x), static_cast<int>(bounds.y)) <
                   0.002;
    }));
}

TEST_F(ScreencopyLive, ScaledOutputIsCapturedInItsOwnPixels) {
    SwayIpc ipc(path);
    ASSERT_TRUE(ipc.command("create_output").at(0).success);
    std::string added;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& s : ipc.outputs())
            if (s.name != "HEADLESS-1") added = s.name;
        return !added.empty();
    }));
    ASSERT_TRUE(ipc.command("output " + added + " resolution 1000x600 position 1280 0 scale 2")
                    .at(0)
                    .success);
    auto capture = WlrScreencopy::connect();
    // xdg-output tells where each output lies, as sway does.
    std::vector<OutputArea> areas;
    ASSERT_TRUE(test::waitUntil([&] {
        areas = capture->outputs();
        return std::any_of(areas.begin(), areas.end(), [&](const OutputArea& a) {
            return a.name == added && a.logical == Rect{1280, 0, 500, 300};
        });
    }));

    auto whole = capture->capture({1280, 0, 500, 300});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 1000);
    EXPECT_EQ(whole->height, 600);
    auto part = capture->capture({1300, 10, 100, 50});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width, 200);
    EXPECT_EQ(part->height, 100);
    EXPECT_FALSE(capture->capture({1300, 400, 50, 50})) << "below the scaled output: no output";
}

}  // namespace
}  // namespace nuvrel::sway
