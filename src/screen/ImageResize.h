#pragma once
// Stretching 8-bit bitmaps to an exact size with a high-quality filter. The one place in the
// program that holds the resampler, so every subsystem that scales images shares it.

#include <cstdint>

#include "core/records/Image.h"

namespace nuvrel {

// Resamples an interleaved 8-bit bitmap of `channels` samples per pixel (1 to 4) to exactly
// outWidth x outHeight, each axis scaled on its own (the aspect ratio is not kept). Strides are
// in bytes. False when a size is not positive or the resampler fails.
bool resizePixels(const std::uint8_t* input, int inWidth, int inHeight, int inStride,
                  std::uint8_t* output, int outWidth, int outHeight, int outStride, int channels);

// The same for an RGBA Image; an empty Image on failure.
Image resizeImage(const Image& image, int width, int height);

}  // namespace nuvrel
