#pragma once
// What is on the private session's screen, read back from the X server, and the shapes of one
// colour found on it: how the suite locates the companion arrow and the caption bubble without
// knowing where they were drawn.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/records/Image.h"
#include "ui/qt/Brand.h"

namespace nuvrel::test {

// The whole screen as RGBA (the X root window; grim's capture on sway), or an empty image when
// the display cannot be read.
Image grabScreen();

bool savePng(const Image& image, const std::filesystem::path& path);

// A connected region (4-neighbour) of pixels close to one colour, with its bounding box.
struct ColourBlob {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::size_t pixels = 0;
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

// Every region of at least `minimumPixels` pixels whose channels each lie within `tolerance`
// (0-255) of `colour`, largest first.
std::vector<ColourBlob> colourBlobs(const Image& image, BrandColor colour, int tolerance,
                                    std::size_t minimumPixels);

}  // namespace nuvrel::test
