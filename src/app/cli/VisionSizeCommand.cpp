// nuvrel-cli vision-size W H
// Prints the image size ("WxH") the vision model receives for a screen of W x H points.

#include <charconv>
#include <iostream>

#include "app/cli/Commands.h"
#include "reasoning/VisionImage.h"

namespace nuvrel::cli {

int runVisionSize(const std::vector<std::string>& args) {
    const Command& command = *findCommand("vision-size");
    if (args.size() != 2) return usageError(command, "expected two numbers");
    int size[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const auto& text = args[i];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size[i]);
        if (error != std::errc() || end != text.data() + text.size()) {
            return usageError(command, "not a whole number: " + text);
        }
    }
    const auto chosen = VisionImage::bestVisionResolution(size[0], size[1]);
    std::cout << chosen.width << "x" << chosen.height << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
