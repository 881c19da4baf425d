// Turning screencopy's shared-memory frames into RGBA images, and choosing the output a layout
// region is captured from.

#include "platform/linux/wayland/ScreencopyPixels.h"

#include <gtest/gtest.h>

namespace nuvrel::sway {
namespace {

TEST(ScreencopyPixels, EveryReadableFormatGivesTheSameColours) {
    // Two pixels, red then blue, as each format lies in memory (little-endian words), with four
    // bytes of row padding that must not show.
    struct Case {
        std::uint32_t format;
        std::vector<std::uint8_t> row;
    };
    const std::vector<Case> cases = {
        {ShmFormat::argb8888, {0, 0, 255, 255, 255, 0, 0, 255, 9, 9, 9, 9}},
        {ShmFormat::xrgb8888, {0, 0, 255, 0, 255, 0, 0, 0, 9, 9, 9, 9}},
        {ShmFormat::abgr8888, {255, 0, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9}},
        {ShmFormat::xbgr8888, {255, 0, 0, 7, 0, 0, 255, 7, 9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        auto image = imageFromShm(c.format, 2, 1, 12, c.row, false);
        ASSERT_TRUE(image) << c.format;
        EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}))
            << c.format;
    }
}

TEST(ScreencopyPixels, InvertedFramesAreTurnedUprightAndBadSizesRefused) {
    const std::vector<std::uint8_t> twoRows = {1, 1, 1, 0, 2, 2, 2, 0};  // 1x2, xrgb
    auto upright = imageFromShm(ShmFormat::xrgb8888, 1, 2, 4, twoRows, false);
    auto inverted = imageFromShm(ShmFormat::xrgb8888, 1, 2, 4, twoRows, true);
    ASSERT_TRUE(upright && inverted);
    EXPECT_EQ(upright->pixel(0, 0)[0], 1);
    EXPECT_EQ(inverted->pixel(0, 0)[0], 2);

    EXPECT_FALSE(imageFromShm(ShmFormat::xrgb8888, 1, 3, 4, twoRows, false)) << "too few bytes";
    EXPECT_FALSE(imageFromShm(ShmFormat::xrgb8888, 2, 1, 4, twoRows, false)) << "stride short";
    EXPECT_FALSE(imageFromShm(0x36314752 /* RGB565 */, 1, 1, 4, twoRows, false));
    EXPECT_FALSE(imageFromShm(ShmFormat::xrgb8888, 0, 1, 4, twoRows, false));
}

TEST(ScreencopyPixels, RegionGoesToTheOutputHoldingItsMiddle) {
    const std::vector<OutputArea> outputs = {{"A", {0, 0, 1280, 800}}, {"B", {1280, 0, 500, 300}}};
    struct Case {
        const char* name;
        Rect region;
        std::optional<std::size_t> output;
        Rect local;
    };
    const std::vector<Case> cases = {
        {"inside the first", {100, 50, 200, 100}, 0, {100, 50, 200, 100}},
        {"inside the second, made local", {1300, 10, 100, 100}, 1, {20, 10, 100, 100}},
        {"across both, cut to the middle's output", {1200, 0, 300, 100}, 1, {0, 0, 220, 100}},
        {"fractions widen to whole pixels", {10.5, 10.5, 10, 10}, 0, {10, 10, 11, 11}},
        {"a whole output", {1280, 0, 500, 300}, 1, {0, 0, 500, 300}},
        {"below the second, on no output", {1300, 400, 50, 50}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto got = regionOnOutput(outputs, c.region);
        ASSERT_EQ(got.has_value(), c.output.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->output, *c.output) << c.name;
        EXPECT_EQ(got->local, c.local) << c.name;
    }
    EXPECT_FALSE(regionOnOutput({}, {0, 0, 10, 10}));
}

}  // namespace
}  // namespace nuvrel::sway
