// Preparing the screenshot for the vision request: decode a 1920x1080 JPEG, stretch it to the
// chosen size, encode it at 0.85 and Base64 it (what every request does before sending).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/Base64.h"
#include "reasoning/VisionImage.h"
#include "screen/ImageCodec.h"

namespace {

// A busy desktop-like picture: gradients, hard-edged panels and text-like stripes, so that the
// JPEG has realistic detail rather than flat colour.
nuvrel::Image screenshotPixels(int width, int height) {
    nuvrel::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool panel = (x / 240 + y / 135) % 3 == 0;
            const bool text = (y % 18) < 9 && ((x * 7 + y * 3) % 11) < 5;
            p[0] = static_cast<std::uint8_t>(panel ? 235 : (x * 255) / width);
            p[1] = static_cast<std::uint8_t>(text ? 30 : (y * 255) / height);
            p[2] = static_cast<std::uint8_t>(panel ? 240 : ((x ^ y) & 0xFF));
            p[3] = 255;
        }
    }
    return image;
}

// Resizes with `resize` and Base64-encodes the result on every iteration, as each request does.
template <class Resize>
void prepareEach(benchmark::State& state, Resize resize) {
    const auto size = nuvrel::VisionImage::bestVisionResolution(1920, 1080);
    std::size_t sent = 0;
    for (auto _ : state) {
        const auto resized = resize(size.width, size.height);
        if (!resized) {
            state.SkipWithError("resize failed");
            break;
        }
        const std::string encoded = nuvrel::base64Encode(*resized);
        sent = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["base64_bytes"] = static_cast<double>(sent);
}

// From the capture's JPEG: decoded, stretched and encoded again.
void BM_PrepareVisionImage(benchmark::State& state) {
    const auto jpeg = *nuvrel::ImageCodec::encodeJpeg(screenshotPixels(1920, 1080), 85);
    prepareEach(state, [&](int width, int height) {
        return nuvrel::VisionImage::resizeForVision(jpeg, width, height);
    });
}
BENCHMARK(BM_PrepareVisionImage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same picture from the pixels the capture keeps next to its JPEG.
void BM_PrepareVisionImageFromPixels(benchmark::State& state) {
    const auto image = screenshotPixels(1920, 1080);
    prepareEach(state, [&](int width, int height) {
        return nuvrel::VisionImage::resizePixelsForVision(image, width, height);
    });
}
BENCHMARK(BM_PrepareVisionImageFromPixels)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
