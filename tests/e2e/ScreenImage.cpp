#include "ScreenImage.h"

#include "GrimScreen.h"
#include "LinuxTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace nuvrel::test {

namespace {

int channelShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

Image grabScreen() {
    Image out;
    // On sway the X server of the session shows nothing of the Wayland desktop.
    if (inSwaySession()) {
        if (auto screen = grimScreen()) out = *screen;
        return out;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return out;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image =
        XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
        const int red = channelShift(image->red_mask), green = channelShift(image->green_mask),
                  blue = channelShift(image->blue_mask);
        out.width = image->width;
        out.height = image->height;
        out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
        std::uint8_t* p = out.rgba.data();
        // 32-bit little-endian pixels (Xvfb at depth 24) are read directly: XGetPixel for each
        // of two million pixels would make every poll of the screen slow.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < out.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) +
                              static_cast<std::size_t>(y) * image->bytes_per_line;
            for (int x = 0; x < out.width; ++x) {
                const unsigned long v =
                    direct ? (unsigned long)(row[4 * x] | row[4 * x + 1] << 8 |
                                             row[4 * x + 2] << 16 | row[4 * x + 3] << 24)
                           : XGetPixel(image, x, y);
                *p++ = std::uint8_t((v & image->red_mask) >> red);
                *p++ = std::uint8_t((v & image->green_mask) >> green);
                *p++ = std::uint8_t((v & image->blue_mask) >> blue);
                *p++ = 255;
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}

bool savePng(const Image& image, const std::filesystem::path& path) {
    if (image.empty()) return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                          image.width * 4) != 0;
}

std::vector<ColourBlob> colourBlobs(const Image& image, BrandColor colour, int tolerance,
                                    std::size_t minimumPixels) {
    const int want[3] = {int(std::lround(colour.red * 255)), int(std::lround(colour.green * 255)),
                         int(std::lround(colour.blue * 255))};
    const auto w = static_cast<std::size_t>(image.width),
               h = static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> match(w * h, 0);
    for (std::size_t i = 0; i < w * h; ++i) {
        const std::uint8_t* px = image.rgba.data() + i * 4;
        match[i] = std::abs(px[0] - want[0]) <= tolerance &&
                   std::abs(px[1] - want[1]) <= tolerance && std::abs(px[2] - want[2]) <= tolerance;
    }
    std::vector<ColourBlob> blobs;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < w * h; ++start) {
        if (match[start] != 1) continue;
        ColourBlob blob{int(start % w), int(start / w), int(start % w), int(start / w), 0};
        match[start] = 2;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % w), y = int(i / w);
            ++blob.pixels;
            blob.minX = std::min(blob.minX, x);
            blob.maxX = std::max(blob.maxX, x);
            blob.minY = std::min(blob.minY, y);
            blob.maxY = std::max(blob.maxY, y);
            const std::size_t next[4] = {x > 0 ? i - 1 : i, x + 1 < int(w) ? i + 1 : i,
                                         y > 0 ? i - w : i, y + 1 < int(h) ? i + w : i};
            for (std::size_t n : next) {
                if (match[n] == 1) {
                    match[n] = 2;
                    stack.push_back(n);
                }
            }
        }
        if (blob.pixels >= minimumPixels) blobs.push_back(blob);
    }
    std::sort(blobs.begin(), blobs.end(),
              [](const ColourBlob& a, const ColourBlob& b) { return a.pixels > b.pixels; });
    return blobs;
}

}  // namespace nuvrel::test
