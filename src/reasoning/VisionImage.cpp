#include "reasoning/VisionImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "screen/ImageResize.h"
#include "screen/TurboJpeg.h"

namespace nuvrel::VisionImage {

namespace {

// Where the planes cannot be used, decode straight to RGB: a JPEG has no alpha, so the bitmap
// it is drawn into would be fully opaque anyway.
constexpr int kChannels = 3;

// Pixel buffers are overwritten whole, so they skip the zero fill a vector would do.
using PixelBuffer = std::unique_ptr<std::uint8_t[]>;
PixelBuffer pixelBuffer(int width, int height) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
}

// When the target is at most half the source on both axes, the decoder can scale in the DCT
// domain: a proper low-pass that also skips most of the decoding work. Picks the smallest
// such scale that still leaves at least the target size for the resampler to finish.
tjscalingfactor decodeScale(int inWidth, int inHeight, int width, int height) {
    tjscalingfactor best{1, 1};
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const auto f = factors[i];
        if (f.num * 2 > f.denom) continue;
        const int w = TJSCALED(inWidth, f), h = TJSCALED(inHeight, f);
        if (w >= width && h >= height && w < TJSCALED(inWidth, best)) best = f;
    }
    return best;
}

// Resamples each plane as it is stored (the chroma planes at their own, subsampled, size) and
// hands the planes straight to the encoder, so no colour conversion or chroma resampling happens
// on this side, and the resampler handles half the samples of an RGB bitmap. `planes` is 1 for
// greyscale: the request still gets the usual 4:2:0 colour JPEG, with neutral chroma.
std::optional<Bytes> encodePlanes(const PixelBuffer (&source)[3], int planes, int inWidth,
                                  int inHeight, int subsampling, int width, int height) {
    PixelBuffer target[3];
    const unsigned char* targetPlanes[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int tw = tjPlaneWidth(i, width, TJSAMP_420);
        const int th = tjPlaneHeight(i, height, TJSAMP_420);
        target[i] = pixelBuffer(tw, th);
        targetPlanes[i] = target[i].get();
        if (i >= planes) {
            std::fill_n(target[i].get(), static_cast<std::size_t>(tw) * th, 128);
            continue;
        }
        const int sw = tjPlaneWidth(i, inWidth, subsampling);
        const int sh = tjPlaneHeight(i, inHeight, subsampling);
        if (!resizePixels(source[i].get(), sw, sh, sw, target[i].get(), tw, th, tw, 1)) {
            return std::nullopt;
        }
    }
    auto encoder = TurboJpeg::compressor();
    if (!encoder) return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int quality = static_cast<int>(std::lround(jpegQuality * 100));
    const int result = tjCompressFromYUVPlanes(encoder.get(), targetPlanes, width, nullptr, height,
                                               TJSAMP_420, &out, &outSize, quality, 0);
    return TurboJpeg::takeEncoded(result, out, outSize);
}

// Room for the planes of an image in `subsampling`, and the pointers the codec fills.
void allocatePlanes(PixelBuffer (&source)[3], unsigned char* (&pointers)[3], int planes, int width,
                    int height, int subsampling) {
    for (int i = 0; i < planes; ++i) {
        source[i] =
            pixelBuffer(tjPlaneWidth(i, width, subsampling), tjPlaneHeight(i, height, subsampling));
        pointers[i] = source[i].get();
    }
}

// The usual case, a YCbCr or greyscale JPEG, decoded to its planes as stored.
std::optional<Bytes> resizePlanes(tjhandle decoder, const Bytes& jpeg, int inWidth, int inHeight,
                                  int subsampling, int width, int height) {
    const int planes = subsampling == TJSAMP_GRAY ? 1 : 3;
    PixelBuffer source[3];
    unsigned char* sourcePlanes[3] = {};
    allocatePlanes(source, sourcePlanes, planes, inWidth, inHeight, subsampling);
    if (!TurboJpeg::decodedWell(
            tjDecompressToYUVPlanes(decoder, jpeg.data(), jpeg.size(), sourcePlanes, inWidth,
                                    nullptr, inHeight, 0),
            decoder)) {
        return std::nullopt;
    }
    return encodePlanes(source, planes, inWidth, inHeight, subsampling, width, height);
}

}  // namespace

PixelSize bestVisionResolution(int width, int height) {
    const double h = height < 2 ? 1.0 : static_cast<double>(height);
    const double ratio = static_cast<double>(width) / h;
    std::optional<VisionResolution> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& row : visionResolutions) {
        const double distance = std::fabs(row.aspectRatio - ratio);
        if (!best || distance < bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    if (!best) return {1280, 800};
    return {best->width, best->height};
}

std::optional<Bytes> resizeForVision(const Bytes& jpeg, int width, int height) {
    if (jpeg.empty() || width <= 0 || height <= 0) return std::nullopt;

    auto decoder = TurboJpeg::decompressor();
    if (!decoder) return std::nullopt;
    int inWidth = 0, inHeight = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &inWidth, &inHeight,
                            &subsampling, &colorspace) != 0 ||
        inWidth <= 0 || inHeight <= 0) {
        return std::nullopt;
    }
    const tjscalingfactor scale = decodeScale(inWidth, inHeight, width, height);
    inWidth = TJSCALED(inWidth, scale);
    inHeight = TJSCALED(inHeight, scale);
    if (subsampling >= 0 && (colorspace == TJCS_YCbCr || colorspace == TJCS_GRAY)) {
        return resizePlanes(decoder.get(), jpeg, inWidth, inHeight, subsampling, width, height);
    }

    // Anything else (RGB or CMYK storage, unusual subsampling) goes through an RGB bitmap.
    const PixelBuffer pixels = pixelBuffer(inWidth * kChannels, inHeight);
    if (!TurboJpeg::decodedWell(tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), pixels.get(),
                                              inWidth, 0, inHeight, TJPF_RGB, 0),
                                decoder.get())) {
        return std::nullopt;
    }
    const PixelBuffer resized = pixelBuffer(width * kChannels, height);
    if (!resizePixels(pixels.get(), inWidth, inHeight, inWidth * kChannels, resized.get(), width,
                      height, width * kChannels, kChannels)) {
        return std::nullopt;
    }

    auto encoder = TurboJpeg::compressor();
    if (!encoder) return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int quality = static_cast<int>(std::lround(jpegQuality * 100));
    const int result = tjCompress2(encoder.get(), resized.get(), width, 0, height, TJPF_RGB, &out,
                                   &outSize, TJSAMP_420, quality, 0);
    return TurboJpeg::takeEncoded(result, out, outSize);
}

std::optional<Bytes> resizePixelsForVision(const Image& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0 ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        return std::nullopt;
    }
    // The same planes a 4:2:0 JPEG of the capture would decode to, made straight from the pixels.
    auto converter = TurboJpeg::compressor();
    if (!converter) return std::nullopt;
    PixelBuffer source[3];
    unsigned char* sourcePlanes[3] = {};
    allocatePlanes(source, sourcePlanes, 3, image.width, image.height, TJSAMP_420);
    if (tjEncodeYUVPlanes(converter.get(), image.rgba.data(), image.width, image.width * 4,
                          image.height, TJPF_RGBA, sourcePlanes, nullptr, TJSAMP_420, 0) != 0) {
        return std::nullopt;
    }
    return encodePlanes(source, 3, image.width, image.height, TJSAMP_420, width, height);
}

}  // namespace nuvrel::VisionImage
