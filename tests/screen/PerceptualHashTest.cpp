#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sim/SimWindowSystem.h"
#include "screen/AreaAverage.h"
#include "screen/ImageCodec.h"
#include "screen/PerceptualHash.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace nuvrel;

namespace {

using Grid = std::array<std::array<std::uint8_t, 9>, 8>;

GreyImage gridImage(const Grid& grid, int factor = 1) {
    GreyImage image{9 * factor, 8 * factor, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels.push_back(
                grid[static_cast<std::size_t>(y / factor)][static_cast<std::size_t>(x / factor)]);
        }
    }
    return image;
}

Grid flat(std::uint8_t grey) {
    Grid g;
    for (auto& row : g) row.fill(grey);
    return g;
}

Bytes jpegOf(const ImageRef& image) {
    return ImageCodec::encodeJpeg(*image, 85).value();
}

TEST(PerceptualHashTest, BitsRunFromTheTopRowsFirstPairDownToTheLastRowsLastPair) {
    struct Case {
        const char* name;
        Grid grid;
        std::uint64_t expected;
    };
    std::vector<Case> cases;
    {
        Grid g = flat(100);
        g[0][1] = 99;  // first pair of the first row
        cases.push_back({"most significant", g, std::uint64_t{1} << 63});
    }
    {
        Grid g = flat(100);
        g[7][8] = 99;  // last pair of the last row
        cases.push_back({"least significant", g, 1});
    }
    {
        Grid g = flat(100);
        g[1][3] = 50;  // pairs (2,3) darker; (3,4) lighter
        cases.push_back({"second row, third pair", g, std::uint64_t{1} << (63 - 8 - 2)});
    }
    {
        Grid g;
        for (auto& row : g) {
            for (int x = 0; x < 9; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(250 - 25 * x);
        }
        cases.push_back({"darker to the right everywhere", g, ~std::uint64_t{0}});
    }
    {
        Grid g;
        for (auto& row : g) {
            for (int x = 0; x < 9; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(25 * x);
        }
        cases.push_back({"lighter to the right everywhere", g, 0});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(PerceptualHash::dhash(gridImage(c.grid)), c.expected) << c.name;
        // Area averaging reduces whole blocks exactly, so larger copies hash alike.
        EXPECT_EQ(PerceptualHash::dhash(gridImage(c.grid, 3)), c.expected) << c.name;
        EXPECT_EQ(PerceptualHash::dhash(gridImage(c.grid, 40)), c.expected) << c.name;
    }
}

TEST(PerceptualHashTest, UniformPicturesHashToZeroAtAnySize) {
    for (int grey : {0, 1, 127, 128, 254, 255}) {
        for (auto [w, h] : {std::pair{1, 1}, {9, 8}, {17, 13}, {1366, 768}}) {
            GreyImage image{w, h,
                            std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h,
                                                      static_cast<std::uint8_t>(grey))};
            EXPECT_EQ(PerceptualHash::dhash(image), 0u) << grey << " " << w << "x" << h;
        }
    }
    const auto light =
        PerceptualHash::dhash(jpegOf(SimWindowSystem::solidImage(1280, 800, 128, 128, 128)));
    const auto dark =
        PerceptualHash::dhash(jpegOf(SimWindowSystem::solidImage(1280, 800, 40, 40, 40)));
    EXPECT_EQ(light, 0u);
    EXPECT_EQ(dark, 0u);
    EXPECT_FALSE(PerceptualHash::screenChanged(light, dark));
}

TEST(PerceptualHashTest, HashesAJpegScreenshot) {
    auto image = std::make_shared<Image>(*SimWindowSystem::solidImage(1920, 1080, 0, 0, 0));
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            auto* p = image->rgba.data() + (static_cast<std::size_t>(y) * image->width + x) * 4;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 - x * 255 / 1919);
        }
    }
    EXPECT_EQ(PerceptualHash::dhash(jpegOf(image)), ~std::uint64_t{0});
}

TEST(PerceptualHashTest, HashesAPngAndCountsTransparencyAsBlack) {
    // Opaque white on the left half of each row, transparent white on the right.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
            rgba.insert(rgba.end(),
                        {255, 255, 255, static_cast<std::uint8_t>(x == 4 && y == 0 ? 0 : 255)});
        }
    }
    Bytes png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<Bytes*>(context);
            out->insert(out->end(), static_cast<std::uint8_t*>(data),
                        static_cast<std::uint8_t*>(data) + size);
        },
        &png, 9, 8, 4, rgba.data(), 9 * 4);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(PerceptualHash::dhash(png), std::uint64_t{1} << (63 - 3));
}

TEST(PerceptualHashTest, UndecodableBytesHaveNoFingerprint) {
    EXPECT_EQ(PerceptualHash::dhash(Bytes{}), std::nullopt);
    EXPECT_EQ(PerceptualHash::dhash(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}), std::nullopt);
    EXPECT_EQ(PerceptualHash::dhash(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}),
              std::nullopt);
    EXPECT_EQ(PerceptualHash::dhash(GreyImage{}), std::nullopt);
}

TEST(PerceptualHashTest, ScreensChangeWhenMoreThanFiveBitsDifferOrAFingerprintIsMissing) {
    const std::uint64_t base = 0x0123456789ABCDEF;
    EXPECT_FALSE(PerceptualHash::screenChanged(base, base));
    EXPECT_FALSE(PerceptualHash::screenChanged(base, base ^ 0x1F));  // 5 bits
    EXPECT_TRUE(PerceptualHash::screenChanged(base, base ^ 0x3F));   // 6 bits
    EXPECT_TRUE(PerceptualHash::screenChanged(base, base ^ (std::uint64_t{0x21} << 58) ^ 0xF));
    EXPECT_TRUE(PerceptualHash::screenChanged(std::nullopt, base));
    EXPECT_TRUE(PerceptualHash::screenChanged(base, std::nullopt));
    EXPECT_TRUE(PerceptualHash::screenChanged(std::nullopt, std::nullopt));
}

TEST(AreaAverageTest, WeighsPartlyCoveredPixelsByTheirShare) {
    const GreyImage row{3, 1, {0, 90, 180}};
    EXPECT_EQ(areaAverage(row, 2, 1).pixels, (std::vector<std::uint8_t>{30, 150}));
    const GreyImage square{2, 2, {0, 100, 200, 40}};
    EXPECT_EQ(areaAverage(square, 1, 1).pixels, (std::vector<std::uint8_t>{85}));
    // Enlarging repeats pixels.
    EXPECT_EQ(areaAverage(GreyImage{1, 1, {77}}, 2, 2).pixels, (std::vector<std::uint8_t>(4, 77)));
}

}  // namespace
