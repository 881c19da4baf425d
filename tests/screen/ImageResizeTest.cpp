#include "screen/ImageResize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace nuvrel {
namespace {

struct Size {
    int width;
    int height;
};

// Downscale (the vision request's usual case), upscale, mixed, identity and the 1-pixel edges.
const std::vector<std::pair<Size, Size>> kResizes = {
    {{1920, 1080}, {1280, 800}}, {{1920, 1080}, {640, 360}}, {{640, 400}, {1280, 800}},
    {{300, 50}, {100, 200}},     {{64, 48}, {64, 48}},       {{1, 40}, {7, 13}},
    {{40, 1}, {3, 9}},           {{1, 1}, {5, 5}},           {{37, 29}, {1, 1}},
    {{50, 50}, {1, 50}},         {{50, 50}, {50, 1}}};

std::vector<std::uint8_t> filled(Size s, int channels, const std::vector<std::uint8_t>& colour) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(s.width) * s.height * channels);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = colour[i % channels];
    return px;
}

TEST(ImageResize, UniformColourStaysUniformAtEverySizeAndChannelCount) {
    const std::vector<std::uint8_t> colour = {200, 17, 255, 0};
    for (int channels = 1; channels <= 4; ++channels) {
        for (const auto& [in, out] : kResizes) {
            const auto src = filled(in, channels, colour);
            // A guard byte past the end catches a write beyond the exact output size.
            std::vector<std::uint8_t> dst(
                static_cast<std::size_t>(out.width) * out.height * channels + 1, 0xA5);
            ASSERT_TRUE(resizePixels(src.data(), in.width, in.height, in.width * channels,
                                     dst.data(), out.width, out.height, out.width * channels,
                                     channels));
            for (std::size_t i = 0; i + 1 < dst.size(); ++i) {
                ASSERT_EQ(dst[i], colour[i % channels])
                    << in.width << "x" << in.height << " -> " << out.width << "x" << out.height
                    << " channels " << channels << " byte " << i;
            }
            EXPECT_EQ(dst.back(), 0xA5);
        }
    }
}

// Left part black, right part white, split at `split` columns: in every output row the first
// column brighter than mid-grey lies within one pixel of the scaled split.
TEST(ImageResize, TwoColourSplitStaysSharpAtTheScaledBoundary) {
    struct Case {
        Size in, out;
        int split;
    };
    for (const auto& c : std::vector<Case>{{{1920, 1080}, {1280, 800}, 960},
                                           {{1920, 1080}, {640, 360}, 600},
                                           {{640, 400}, {1280, 800}, 320},
                                           {{100, 10}, {333, 7}, 31}}) {
        std::vector<std::uint8_t> src(static_cast<std::size_t>(c.in.width) * c.in.height * 3);
        for (int y = 0; y < c.in.height; ++y)
            for (int x = 0; x < c.in.width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    src[(static_cast<std::size_t>(y) * c.in.width + x) * 3 + ch] =
                        x < c.split ? 0 : 255;
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(c.out.width) * c.out.height * 3);
        ASSERT_TRUE(resizePixels(src.data(), c.in.width, c.in.height, c.in.width * 3, dst.data(),
                                 c.out.width, c.out.height, c.out.width * 3, 3));
        const double boundary = static_cast<double>(c.split) * c.out.width / c.in.width;
        for (int y = 0; y < c.out.height; ++y) {
            const auto at = [&](int x) {
                return dst[(static_cast<std::size_t>(y) * c.out.width + x) * 3];
            };
            int firstBright = -1;
            for (int x = 0; x < c.out.width; ++x) {
                if (at(x) > 127) {
                    firstBright = x;
                    break;
                }
            }
            ASSERT_GE(firstBright, 0);
            EXPECT_LE(std::abs(firstBright - boundary), 1.0) << "row " << y;
            // Away from the boundary the colours are untouched: no blur wider than the filter.
            const int margin = 2 + c.in.width / c.out.width;
            for (int x = 0; x < c.out.width; ++x) {
                if (x + margin < boundary) {
                    ASSERT_EQ(at(x), 0) << "x " << x;
                } else if (x > boundary + margin) {
                    ASSERT_EQ(at(x), 255) << "x " << x;
                }
            }
        }
    }
}

TEST(ImageResize, ShrinkingAveragesFineDetailInsteadOfAliasing) {
    // One-pixel black/white stripes halved must come out grey, not all black or all white.
    const Size in{64, 8};
    std::vector<std::uint8_t> src(static_cast<std::size_t>(in.width) * in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) src[y * in.width + x] = (x % 2) ? 255 : 0;
    std::vector<std::uint8_t> dst(32 * 4);
    ASSERT_TRUE(resizePixels(src.data(), in.width, in.height, in.width, dst.data(), 32, 4, 32, 1));
    // The outermost columns also weigh the repeated edge pixel, so only the inside is grey.
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 31; ++x) EXPECT_NEAR(dst[y * 32 + x], 128, 1) << x << "," << y;
}

TEST(ImageResize, HonoursRowStrides) {
    // Padding bytes at the end of each input row must not bleed into the picture.
    const int width = 4, height = 3, stride = 9;
    std::vector<std::uint8_t> src(stride * height, 250);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 2; ++x) src[y * stride + x] = 10;
    std::vector<std::uint8_t> dst(6 * 7, 99);  // output stride 7, last byte of each row untouched
    ASSERT_TRUE(resizePixels(src.data(), width, height, stride, dst.data(), 3, 6, 7, 2));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[y * 7 + x], 10);
        EXPECT_EQ(dst[y * 7 + 6], 99);
    }
}

TEST(ImageResize, RejectsEmptySizesAndBadChannelCounts) {
    std::vector<std::uint8_t> px(16, 0);
    EXPECT_FALSE(resizePixels(px.data(), 0, 2, 0, px.data(), 2, 2, 8, 4));
    EXPECT_FALSE(resizePixels(px.data(), 2, 2, 8, px.data(), 2, 0, 8, 4));
    EXPECT_FALSE(resizePixels(px.data(), 2, 2, 8, px.data(), 2, 2, 8, 5));
    EXPECT_FALSE(resizePixels(nullptr, 2, 2, 8, px.data(), 2, 2, 8, 4));
    EXPECT_TRUE(resizeImage(Image{}, 4, 4).empty());
}

TEST(ImageResize, ResizeImageGivesTheExactSize) {
    Image image;
    image.width = 10;
    image.height = 6;
    image.rgba.assign(10 * 6 * 4, 77);
    const Image out = resizeImage(image, 23, 3);
    EXPECT_EQ(out.width, 23);
    EXPECT_EQ(out.height, 3);
    ASSERT_EQ(out.rgba.size(), 23u * 3 * 4);
    for (std::uint8_t v : out.rgba) EXPECT_EQ(v, 77);
}

}  // namespace
}  // namespace nuvrel
