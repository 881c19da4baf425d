#pragma once
// JPEG encoding and image decoding for screenshots and fingerprints (libjpeg-turbo; PNG through
// stb_image). Failures give no value, never an exception.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/records/Image.h"

namespace nuvrel {

// 8-bit luma, rows top to bottom, no padding.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

namespace ImageCodec {

// Baseline JPEG with 4:2:0 chroma at `quality` (1-100); the alpha channel is ignored.
std::optional<Bytes> encodeJpeg(const Image& image, int quality);

// Decodes JPEG or PNG bytes into RGBA (alpha 255 for JPEG).
std::optional<Image> decode(const Bytes& data);

// Decodes JPEG or PNG bytes into luma (ITU-R BT.601 weights, the JPEG Y channel); transparent
// pixels count as black, as when an image is copied onto a grey bitmap without alpha.
std::optional<GreyImage> decodeGrey(const Bytes& data);

}  // namespace ImageCodec
}  // namespace nuvrel
