#include "screen/ImageCodec.h"

#include <cstring>
#include <memory>
#include <new>

#include "screen/TurboJpeg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace nuvrel::ImageCodec {
namespace {

bool isJpeg(const Bytes& data) {
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Pixels of one decoded picture, `channels` bytes each.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

std::optional<Raster> decodeJpeg(const Bytes& data, int pixelFormat, int channels) {
    auto handle = TurboJpeg::decompressor();
    if (!handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data.data(), data.size(), &width, &height, &subsampling,
                            &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        return std::nullopt;
    }
    Raster raster{width, height, {}};
    raster.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    const int result = tjDecompress2(handle.get(), data.data(), data.size(), raster.pixels.data(),
                                     width, width * channels, height, pixelFormat, 0);
    if (!TurboJpeg::decodedWell(result, handle.get())) return std::nullopt;
    return raster;
}

std::optional<Raster> decodePng(const Bytes& data) {
    if (data.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &width, &height,
                              &channels, 4),
        stbi_image_free);
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    Raster raster{width, height, {}};
    raster.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
    return raster;
}

}  // namespace

std::optional<Bytes> encodeJpeg(const Image& image, int quality) {
    if (image.empty() ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        return std::nullopt;
    }
    auto handle = TurboJpeg::compressor();
    if (!handle) return std::nullopt;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle.get(), image.rgba.data(), image.width, image.width * 4,
                                   image.height, TJPF_RGBA, &jpeg, &size, TJSAMP_420, quality, 0);
    return TurboJpeg::takeEncoded(result, jpeg, size);
}

std::optional<Image> decode(const Bytes& data) {
    try {
        auto raster = isJpeg(data) ? decodeJpeg(data, TJPF_RGBA, 4) : decodePng(data);
        if (!raster) return std::nullopt;
        return Image{raster->width, raster->height, std::move(raster->pixels)};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<GreyImage> decodeGrey(const Bytes& data) {
    try {
        if (isJpeg(data)) {
            auto raster = decodeJpeg(data, TJPF_GRAY, 1);
            if (!raster) return std::nullopt;
            return GreyImage{raster->width, raster->height, std::move(raster->pixels)};
        }
        auto raster = decodePng(data);
        if (!raster) return std::nullopt;
        GreyImage grey{raster->width, raster->height, {}};
        const std::size_t count = static_cast<std::size_t>(grey.width) * grey.height;
        grey.pixels.resize(count);
        const auto* p = raster->pixels.data();
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            const unsigned luma = (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
            grey.pixels[i] = static_cast<std::uint8_t>((luma * p[3] + 127u) / 255u);
        }
        return grey;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace nuvrel::ImageCodec
