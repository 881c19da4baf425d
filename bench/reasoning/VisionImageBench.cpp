// Preparing the screenshot for the vision request: decode a 1920x1080 JPEG, stretch it to the
// chosen size, encode it at 0.85 and Base64 it (what every request does before sending).

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "core/Base64.h"
#include "reasoning/VisionImage.h"

namespace {

// A busy desktop-like picture: gradients, hard-edged panels and text-like stripes, so that the
// JPEG has realistic detail rather than flat colour.
nuvrel::Bytes screenshotJpeg(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const bool panel = (x / 240 + y / 135) % 3 == 0;
            const bool text = (y % 18) < 9 && ((x * 7 + y * 3) % 11) < 5;
            p[0] = static_cast<std::uint8_t>(panel ? 235 : (x * 255) / width);
            p[1] = static_cast<std::uint8_t>(text ? 30 : (y * 255) / height);
            p[2] = static_cast<std::uint8_t>(panel ? 240 : ((x ^ y) & 0xFF));
        }
    }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
    nuvrel::Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

void BM_PrepareVisionImage(benchmark::State& state) {
    const auto jpeg = screenshotJpeg(1920, 1080);
    const auto size = nuvrel::VisionImage::bestVisionResolution(1920, 1080);
    std::size_t sent = 0;
    for (auto _ : state) {
        const auto resized = nuvrel::VisionImage::resizeForVision(jpeg, size.width, size.height);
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
BENCHMARK(BM_PrepareVisionImage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same picture from the pixels the capture keeps next to its JPEG.
void BM_PrepareVisionImageFromPixels(benchmark::State& state) {
    const auto jpeg = screenshotJpeg(1920, 1080);
    nuvrel::Image image;
    image.width = 1920;
    image.height = 1080;
    image.rgba.resize(static_cast<std::size_t>(1920) * 1080 * 4);
    tjhandle h = tjInitDecompress();
    tjDecompress2(h, jpeg.data(), jpeg.size(), image.rgba.data(), 1920, 0, 1080, TJPF_RGBA, 0);
    tjDestroy(h);
    const auto size = nuvrel::VisionImage::bestVisionResolution(1920, 1080);
    std::size_t sent = 0;
    for (auto _ : state) {
        const auto resized =
            nuvrel::VisionImage::resizePixelsForVision(image, size.width, size.height);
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
BENCHMARK(BM_PrepareVisionImageFromPixels)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
