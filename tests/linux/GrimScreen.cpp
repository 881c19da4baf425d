#include "GrimScreen.h"

#include <sstream>

#include "support/CliRun.h"

namespace nuvrel::test {

ImageRef readPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();  // the single whitespace before the pixels
    if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        char rgb[3];
        if (!in.read(rgb, 3)) return nullptr;
        for (int c = 0; c < 3; ++c) image->rgba[i * 4 + c] = static_cast<std::uint8_t>(rgb[c]);
        image->rgba[i * 4 + 3] = 255;
    }
    return image;
}

ImageRef grimScreen(const std::string& output) {
    const std::string args =
        output.empty() ? "-t ppm -" : "-t ppm -o " + shellQuoted(output) + " -";
    const auto run = runProgram("grim", args);
    if (run.status != 0) return nullptr;
    return readPpm(run.out);
}

}  // namespace nuvrel::test
