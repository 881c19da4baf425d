#include "screen/AreaAverage.h"

#include <algorithm>
#include <cmath>

namespace nuvrel {
namespace {

// The source pixels one output pixel covers along one axis, with their overlap in pixels.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> spans(int sourceLength, int outputLength) {
    const double step = static_cast<double>(sourceLength) / outputLength;
    std::vector<Span> result(static_cast<std::size_t>(outputLength));
    for (int o = 0; o < outputLength; ++o) {
        const double begin = o * step;
        const double end = (o + 1) * step;
        auto& span = result[static_cast<std::size_t>(o)];
        span.first = std::min(static_cast<int>(std::floor(begin)), sourceLength - 1);
        const int last = std::min(static_cast<int>(std::ceil(end)) - 1, sourceLength - 1);
        for (int i = span.first; i <= last; ++i) {
            const double overlap = std::min<double>(i + 1, end) - std::max<double>(i, begin);
            span.weights.push_back(overlap / step);
        }
    }
    return result;
}

}  // namespace

GreyImage areaAverage(const GreyImage& source, int width, int height) {
    GreyImage out{width, height, {}};
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return out;
    const auto columns = spans(source.width, width);
    const auto rows = spans(source.height, height);

    // Rows first: every source row reduced to `width` columns.
    std::vector<double> reduced(static_cast<std::size_t>(source.height) * width);
    for (int y = 0; y < source.height; ++y) {
        const auto* row = source.pixels.data() + static_cast<std::size_t>(y) * source.width;
        for (int x = 0; x < width; ++x) {
            const auto& span = columns[static_cast<std::size_t>(x)];
            double sum = 0;
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                sum += row[span.first + static_cast<int>(k)] * span.weights[k];
            }
            reduced[static_cast<std::size_t>(y) * width + x] = sum;
        }
    }
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto& span = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                sum += reduced[static_cast<std::size_t>(span.first + static_cast<int>(k)) * width +
                               x] *
                       span.weights[k];
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

}  // namespace nuvrel
