#include "screen/ImageResize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuvrel {

namespace {

// Weights are fixed point with this many fraction bits: sums of 8-bit samples times weights stay
// well inside 32 bits, and Catmull-Rom's largest weight (1.0) still fits a signed 16-bit value.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kRound = 1 << (kWeightBits - 1);

// Shrinking uses a tent widened to the scale factor, so every source pixel contributes in
// proportion to the area it covers (no aliasing from skipped pixels); enlarging uses
// Catmull-Rom, which interpolates the source samples exactly and keeps edges crisp.
double tent(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double catmullRom(double x) {
    x = std::fabs(x);
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

// The contributions to every output sample along one axis: output i reads `taps` source samples
// from first[i] on, with weights[i * taps ..] (unused trailing taps weigh zero).
struct AxisWeights {
    int taps = 0;
    std::vector<int> first;
    std::vector<std::int16_t> weights;
};

AxisWeights axisWeights(int inSize, int outSize) {
    const double scale = static_cast<double>(inSize) / outSize;
    const bool shrinking = scale > 1.0;
    const double widen = shrinking ? scale : 1.0;
    const double radius = (shrinking ? 1.0 : 2.0) * widen;

    // First the real weights of every output over a window wide enough for any position; the
    // stored tap count is then the widest span of non-zero weights, which is what the passes pay
    // for per sample.
    const int window = std::min(inSize, static_cast<int>(std::ceil(radius * 2.0)) + 1);
    std::vector<double> real(static_cast<std::size_t>(outSize) * window, 0.0);
    std::vector<int> bases(outSize), lowest(outSize), highest(outSize);
    int taps = 1;
    for (int o = 0; o < outSize; ++o) {
        // Pixel centres line up: output centre o + 0.5 maps to source position (o + 0.5) * scale.
        const double centre = (o + 0.5) * scale - 0.5;
        const int lo = static_cast<int>(std::floor(centre - radius)) + 1;
        const int hi = static_cast<int>(std::ceil(centre + radius)) - 1;
        // Samples past an edge repeat the edge pixel, so their weight moves onto it.
        const int base = std::clamp(lo, 0, inSize - window);
        double* w = &real[static_cast<std::size_t>(o) * window];
        double total = 0.0;
        for (int s = lo; s <= hi; ++s) {
            const double weight = shrinking ? tent((s - centre) / widen) : catmullRom(s - centre);
            if (weight == 0.0) continue;
            w[std::clamp(s, 0, inSize - 1) - base] += weight;
            total += weight;
        }
        if (total == 0.0) {  // cannot happen for sane sizes; fall back to the nearest sample
            w[std::clamp(static_cast<int>(std::lround(centre)), 0, inSize - 1) - base] = 1.0;
            total = 1.0;
        }
        int first = window, last = -1;
        for (int t = 0; t < window; ++t) {
            w[t] /= total;
            if (std::lround(w[t] * kWeightOne) != 0) {
                first = std::min(first, t);
                last = t;
            }
        }
        bases[o] = base;
        lowest[o] = base + first;
        highest[o] = base + last;
        taps = std::max(taps, last - first + 1);
    }

    AxisWeights axis;
    axis.taps = taps;
    axis.first.resize(outSize);
    axis.weights.assign(static_cast<std::size_t>(outSize) * taps, 0);
    for (int o = 0; o < outSize; ++o) {
        // The window slides to stay within the image.
        const int first = std::clamp(lowest[o], 0, inSize - taps);
        const int base = bases[o];
        const double* w = &real[static_cast<std::size_t>(o) * window];
        std::int16_t* out = &axis.weights[static_cast<std::size_t>(o) * taps];
        int sum = 0, biggest = 0;
        for (int s = lowest[o]; s <= highest[o]; ++s) {
            const int t = s - first;
            out[t] = static_cast<std::int16_t>(std::lround(w[s - base] * kWeightOne));
            sum += out[t];
            if (out[t] > out[biggest]) biggest = t;
        }
        // Rounding must not brighten or darken a flat area: the weights sum to exactly one.
        out[biggest] = static_cast<std::int16_t>(out[biggest] + (kWeightOne - sum));
        axis.first[o] = first;
    }
    return axis;
}

inline std::uint8_t toSample(int acc) {
    return static_cast<std::uint8_t>(std::clamp((acc + kRound) >> kWeightBits, 0, 255));
}

// Two rows along x (the same row twice when `pair` is false, the last row of an odd count). The
// channel and tap counts are template arguments so the per-pixel loops unroll completely;
// everything the loop reads is held in locals because stores through a byte pointer could
// otherwise alias the weight table and force reloads.
template <int C, int T>
void horizontalRow(const std::uint8_t* in, std::ptrdiff_t inStride, std::uint8_t* out,
                   std::ptrdiff_t outStride, bool pair, int outWidth, int taps, const int* first,
                   const std::int16_t* weights) {
    const int n = T > 0 ? T : taps;
    const std::uint8_t* in2 = pair ? in + inStride : in;
    std::uint8_t* out2 = pair ? out + outStride : out;
    for (int x = 0; x < outWidth; ++x) {
        const std::int16_t* w = weights + static_cast<std::size_t>(x) * n;
        const std::size_t at = static_cast<std::size_t>(first[x]) * C;
        const std::uint8_t* p = in + at;
        const std::uint8_t* q = in2 + at;
        int acc[C] = {}, acc2[C] = {};
        for (int t = 0; t < n; ++t) {
            for (int c = 0; c < C; ++c) {
                acc[c] += w[t] * p[t * C + c];
                acc2[c] += w[t] * q[t * C + c];
            }
        }
        for (int c = 0; c < C; ++c) {
            out2[x * C + c] = toSample(acc2[c]);
            out[x * C + c] = toSample(acc[c]);
        }
    }
}

template <int C>
void horizontalRows(const std::uint8_t* in, int inStride, std::uint8_t* out, int outStride,
                    int rows, int outWidth, const AxisWeights& axis) {
    const int taps = axis.taps;
    const int* first = axis.first.data();
    const std::int16_t* weights = axis.weights.data();
    auto run = [&](auto row) {
        // Two rows at a time share each weight and index load.
        for (int y = 0; y < rows; y += 2) {
            row(in + static_cast<std::ptrdiff_t>(y) * inStride, inStride,
                out + static_cast<std::ptrdiff_t>(y) * outStride, outStride, y + 1 < rows, outWidth,
                taps, first, weights);
        }
    };
    // The common scale factors need few taps; anything else takes the general loop.
    switch (taps) {
        case 2:
            run(horizontalRow<C, 2>);
            break;
        case 3:
            run(horizontalRow<C, 3>);
            break;
        case 4:
            run(horizontalRow<C, 4>);
            break;
        case 5:
            run(horizontalRow<C, 5>);
            break;
        case 6:
            run(horizontalRow<C, 6>);
            break;
        case 7:
            run(horizontalRow<C, 7>);
            break;
        case 8:
            run(horizontalRow<C, 8>);
            break;
        default:
            run(horizontalRow<C, 0>);
            break;
    }
}

void horizontalPass(const std::uint8_t* in, int inStride, std::uint8_t* out, int outStride,
                    int rows, int outWidth, int channels, const AxisWeights& axis) {
    switch (channels) {
        case 1:
            horizontalRows<1>(in, inStride, out, outStride, rows, outWidth, axis);
            break;
        case 2:
            horizontalRows<2>(in, inStride, out, outStride, rows, outWidth, axis);
            break;
        case 3:
            horizontalRows<3>(in, inStride, out, outStride, rows, outWidth, axis);
            break;
        default:
            horizontalRows<4>(in, inStride, out, outStride, rows, outWidth, axis);
            break;
    }
}

// Along y whole rows are blended at once, a straight multiply-add over contiguous bytes that
// the compiler turns into vector code.
void verticalPass(const std::uint8_t* in, int inStride, std::uint8_t* out, int outStride,
                  int outHeight, int rowBytes, const AxisWeights& axis) {
    std::vector<int> acc(rowBytes);
    for (int y = 0; y < outHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const std::int16_t* w = &axis.weights[static_cast<std::size_t>(y) * axis.taps];
        for (int t = 0; t < axis.taps; ++t) {
            const int weight = w[t];
            if (weight == 0) continue;
            const std::uint8_t* src =
                in + static_cast<std::ptrdiff_t>(axis.first[y] + t) * inStride;
            int* a = acc.data();
            for (int i = 0; i < rowBytes; ++i) a[i] += weight * src[i];
        }
        std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(y) * outStride;
        for (int i = 0; i < rowBytes; ++i) dst[i] = toSample(acc[i]);
    }
}

}  // namespace

bool resizePixels(const std::uint8_t* input, int inWidth, int inHeight, int inStride,
                  std::uint8_t* output, int outWidth, int outHeight, int outStride, int channels) {
    if (!input || !output || inWidth <= 0 || inHeight <= 0 || outWidth <= 0 || outHeight <= 0 ||
        channels < 1 || channels > 4) {
        return false;
    }
    // Samples are taken as stored (no gamma round trip), as a device-RGB drawing does. The two
    // axes are resampled one after the other through an 8-bit intermediate.
    const AxisWeights columns = axisWeights(inWidth, outWidth);
    const AxisWeights rows = axisWeights(inHeight, outHeight);

    // Pick the cheaper order. The intermediate is outWidth x inHeight when x goes first and
    // inWidth x outHeight otherwise; a tap along x costs about three along y, whose loop runs
    // over whole rows in vector registers.
    constexpr double kXCost = 3.0;
    const double xFirst = kXCost * inHeight * outWidth * columns.taps +
                          static_cast<double>(outHeight) * outWidth * rows.taps;
    const double yFirst = static_cast<double>(outHeight) * inWidth * rows.taps +
                          kXCost * outHeight * outWidth * columns.taps;
    if (xFirst <= yFirst) {
        const int stride = outWidth * channels;
        const auto mid = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(stride) * inHeight);
        horizontalPass(input, inStride, mid.get(), stride, inHeight, outWidth, channels, columns);
        verticalPass(mid.get(), stride, output, outStride, outHeight, stride, rows);
    } else {
        const int stride = inWidth * channels;
        const auto mid = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(stride) * outHeight);
        verticalPass(input, inStride, mid.get(), stride, outHeight, stride, rows);
        horizontalPass(mid.get(), stride, output, outStride, outHeight, outWidth, channels,
                       columns);
    }
    return true;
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
