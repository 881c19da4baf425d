#include "reasoning/VisionImage.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "reasoning/RequestTestImages.h"

namespace nuvrel {
namespace {

struct Size {
    int width;
    int height;
};

// The vision request decodes each stored plane (scaling in the decoder when the target is at
// most half the source) and resamples the planes: every storage layout and scale must still
// give exactly the requested size with the two halves in place.
TEST(ResizeForVisionPlanes, EveryStorageLayoutGivesTheRequestedPicture) {
    struct Case {
        int subsampling;
        Size in, out;
    };
    for (const auto& c : std::vector<Case>{{TJSAMP_420, {1920, 1080}, {1280, 800}},
                                           {TJSAMP_420, {1920, 1080}, {640, 360}},
                                           {TJSAMP_420, {3840, 2160}, {1366, 768}},
                                           {TJSAMP_444, {1001, 603}, {1024, 768}},
                                           {TJSAMP_422, {1279, 801}, {1280, 800}},
                                           {TJSAMP_GRAY, {800, 600}, {301, 99}}}) {
        const auto jpeg = VisionImage::resizeForVision(
            test::twoColourJpeg(c.in.width, c.in.height, c.subsampling, 90), c.out.width,
            c.out.height);
        ASSERT_TRUE(jpeg) << c.subsampling << " " << c.in.width;
        tjhandle h = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        ASSERT_EQ(tjDecompressHeader3(h, jpeg->data(), jpeg->size(), &width, &height, &subsampling,
                                      &colorspace),
                  0);
        EXPECT_EQ(width, c.out.width);
        EXPECT_EQ(height, c.out.height);
        EXPECT_EQ(subsampling, TJSAMP_420);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
        ASSERT_EQ(
            tjDecompress2(h, jpeg->data(), jpeg->size(), rgb.data(), width, 0, height, TJPF_RGB, 0),
            0);
        tjDestroy(h);
        const auto at = [&](int x) {
            return &rgb[(static_cast<std::size_t>(height / 2) * width + x) * 3];
        };
        const int quarter = width / 4;
        if (c.subsampling == TJSAMP_GRAY) {
            EXPECT_NEAR(at(quarter)[0], at(quarter)[2], 3);
            EXPECT_NEAR(at(width - quarter)[0], at(width - quarter)[2], 3);
            EXPECT_GT(std::abs(at(quarter)[0] - at(width - quarter)[0]), 10);
        } else {
            EXPECT_GT(at(quarter)[0], 180);
            EXPECT_LT(at(quarter)[2], 60);
            EXPECT_GT(at(width - quarter)[2], 180);
            EXPECT_LT(at(width - quarter)[0], 60);
        }
    }
}

// The capture's own pixels give the picture its JPEG would: the same size and layout, and
// pixel for pixel within what one more round of JPEG loss changes.
TEST(ResizeForVisionPixels, MatchesThePictureFromTheCapturesJpeg) {
    const auto source = test::twoColourJpeg(1920, 1080, TJSAMP_420, 85);
    Image image;
    image.width = 1920;
    image.height = 1080;
    image.rgba.resize(static_cast<std::size_t>(1920) * 1080 * 4);
    tjhandle h = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(h, source.data(), source.size(), image.rgba.data(), 1920, 0, 1080,
                            TJPF_RGBA, 0),
              0);
    const auto fromPixels = VisionImage::resizePixelsForVision(image, 1366, 768);
    const auto fromJpeg = VisionImage::resizeForVision(source, 1366, 768);
    ASSERT_TRUE(fromPixels && fromJpeg);
    auto decode = [&](const Bytes& jpeg, int& subsampling) {
        int width = 0, height = 0, colorspace = 0;
        EXPECT_EQ(tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                                      &colorspace),
                  0);
        EXPECT_EQ(width, 1366);
        EXPECT_EQ(height, 768);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(1366) * 768 * 3);
        EXPECT_EQ(tjDecompress2(h, jpeg.data(), jpeg.size(), rgb.data(), 1366, 0, 768, TJPF_RGB, 0),
                  0);
        return rgb;
    };
    int pixelsLayout = -1, jpegLayout = -1;
    const auto a = decode(*fromPixels, pixelsLayout);
    const auto b = decode(*fromJpeg, jpegLayout);
    tjDestroy(h);
    EXPECT_EQ(pixelsLayout, TJSAMP_420);
    EXPECT_EQ(jpegLayout, TJSAMP_420);
    long total = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(a[i] - b[i]);
        total += d;
        worst = std::max(worst, d);
    }
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(a.size()), 1.0);
    EXPECT_LT(worst, 40);

    // Pixels that do not fill the stated size, or no size at all, give nothing.
    Image shortImage = image;
    shortImage.rgba.resize(100);
    EXPECT_FALSE(VisionImage::resizePixelsForVision(shortImage, 1366, 768));
    EXPECT_FALSE(VisionImage::resizePixelsForVision(Image{}, 1366, 768));
    EXPECT_FALSE(VisionImage::resizePixelsForVision(image, 0, 768));
}

}  // namespace
}  // namespace nuvrel
