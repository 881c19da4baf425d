#pragma once
// The screenshot as the vision model receives it: one of a few fixed sizes chosen by aspect
// ratio, stretched to exactly that size and re-encoded as JPEG.

#include <array>
#include <optional>

#include "core/records/Image.h"

namespace nuvrel {

struct VisionResolution {
    int width;
    int height;
    double aspectRatio;
};

namespace VisionImage {

inline constexpr std::array<VisionResolution, 3> visionResolutions = {{
    {1024, 768, 1.3333333333333333},
    {1280, 800, 1.6},
    {1366, 768, 1.7786458333333333},
}};

// JPEG compression factor of the image sent to the model.
inline constexpr double jpegQuality = 0.85;

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The table row whose aspect ratio is nearest to width / height (a height below 2 counts as
// 1); the earlier row on a tie.
PixelSize bestVisionResolution(int width, int height);

// Decodes the JPEG, stretches it to exactly width x height (aspect ratio not kept) with a
// high-quality filter and encodes it as JPEG at `jpegQuality`. Absent on any failure.
std::optional<Bytes> resizeForVision(const Bytes& jpeg, int width, int height);
// The same from the capture's own RGBA pixels: no decoding of a JPEG made moments before, and
// no second generation of JPEG loss. Absent on any failure.
std::optional<Bytes> resizePixelsForVision(const Image& image, int width, int height);

}  // namespace VisionImage
}  // namespace nuvrel
