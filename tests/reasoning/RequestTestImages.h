#pragma once
// JPEG fixtures for the request tests: synthetic screenshots and a reader of what was sent.

#include <turbojpeg.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/records/CapturedScreen.h"
#include "core/records/Image.h"

namespace nuvrel::test {

// A width x height JPEG whose left half is red and right half blue.
inline Bytes twoColourJpeg(int width, int height, int subsampling = TJSAMP_420, int quality = 85) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const bool left = x < width / 2;
            p[0] = left ? 220 : 20;
            p[1] = 20;
            p[2] = left ? 20 : 220;
        }
    }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, quality, 0);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

inline std::optional<DecodedJpeg> decodeJpeg(const Bytes& jpeg) {
    tjhandle h = tjInitDecompress();
    DecodedJpeg image;
    int subsampling = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &image.width, &image.height,
                                  &subsampling, &colorspace) == 0;
    if (ok) {
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        ok = tjDecompress2(h, jpeg.data(), jpeg.size(), image.rgb.data(), image.width, 0,
                           image.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(h);
    if (!ok) return std::nullopt;
    return image;
}

// A capture of a display of `points` size whose JPEG has the given pixel size.
inline CapturedScreen capturedScreen(double widthPoints, double heightPoints, int pixelWidth,
                                     int pixelHeight) {
    CapturedScreen screen;
    screen.jpegData = twoColourJpeg(pixelWidth, pixelHeight);
    screen.screenFrame = {0, 0, widthPoints, heightPoints};
    screen.scaleFactor = pixelWidth / widthPoints;
    return screen;
}

}  // namespace nuvrel::test
