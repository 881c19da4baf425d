#include "reasoning/VisionImage.h"

#include <turbojpeg.h>

#include <cmath>
#include <limits>
#include <memory>

#include "screen/ImageResize.h"

namespace nuvrel::VisionImage {

namespace {

struct TjHandle {
    tjhandle handle;
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

// Fewer pixels go through the resampler than the capture has: decode straight to RGB, since
// a JPEG has no alpha and the bitmap the design draws into is fully opaque anyway.
constexpr int kChannels = 3;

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

    TjHandle decoder(tjInitDecompress());
    if (!decoder.handle) return std::nullopt;
    int inWidth = 0, inHeight = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.handle, jpeg.data(), jpeg.size(), &inWidth, &inHeight,
                            &subsampling, &colorspace) != 0 ||
        inWidth <= 0 || inHeight <= 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(inWidth) * inHeight * kChannels);
    if (tjDecompress2(decoder.handle, jpeg.data(), jpeg.size(), decoded.data(), inWidth, 0,
                      inHeight, TJPF_RGB, 0) != 0) {
        // A warning (for example a truncated file that still decoded) is not a failure.
        if (tjGetErrorCode(decoder.handle) != TJERR_WARNING) return std::nullopt;
    }

    std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * height * kChannels);
    if (!resizePixels(decoded.data(), inWidth, inHeight, inWidth * kChannels, resized.data(), width,
                      height, width * kChannels, kChannels)) {
        return std::nullopt;
    }

    TjHandle encoder(tjInitCompress());
    if (!encoder.handle) return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int quality = static_cast<int>(std::lround(jpegQuality * 100));
    if (tjCompress2(encoder.handle, resized.data(), width, 0, height, TJPF_RGB, &out, &outSize,
                    TJSAMP_420, quality, 0) != 0) {
        tjFree(out);
        return std::nullopt;
    }
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
    return Bytes(out, out + outSize);
}

}  // namespace nuvrel::VisionImage
