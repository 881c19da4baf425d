#include "screen/ImageResize.h"

// The resampler's implementation lives in this file only.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace nuvrel {

bool resizePixels(const std::uint8_t* input, int inWidth, int inHeight, int inStride,
                  std::uint8_t* output, int outWidth, int outHeight, int outStride, int channels) {
    if (!input || !output || inWidth <= 0 || inHeight <= 0 || outWidth <= 0 || outHeight <= 0 ||
        channels < 1 || channels > 4) {
        return false;
    }
    // Samples are taken as stored (no gamma round trip), as a device-RGB drawing does; the
    // default filters are Mitchell when shrinking and Catmull-Rom when enlarging.
    return stbir_resize_uint8_generic(input, inWidth, inHeight, inStride, output, outWidth,
                                      outHeight, outStride, channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                                      STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                      STBIR_COLORSPACE_LINEAR, nullptr) == 1;
}

Image resizeImage(const Image& image, int width, int height) {
    Image out;
    if (image.empty() || width <= 0 || height <= 0 ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        return out;
    }
    out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (!resizePixels(image.rgba.data(), image.width, image.height, image.width * 4,
                      out.rgba.data(), width, height, width * 4, 4)) {
        return Image{};
    }
    out.width = width;
    out.height = height;
    return out;
}

}  // namespace nuvrel
