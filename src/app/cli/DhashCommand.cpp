#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/cli/Commands.h"
#include "screen/PerceptualHash.h"

namespace nuvrel::cli {

// Prints the difference hash of a JPEG or PNG file as 16 hex digits.
int runDhash(const std::vector<std::string>& args) {
    const auto& command = *findCommand("dhash");
    if (args.size() != 1)
        return usageError(command, args.empty() ? "missing FILE" : "too many arguments");
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::cerr << "nuvrel-cli dhash: cannot read " << args[0] << std::endl;
        return 1;
    }
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto hash = PerceptualHash::dhash(data);
    if (!hash) {
        std::cerr << "nuvrel-cli dhash: not a decodable image: " << args[0] << std::endl;
        return 1;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, *hash);
    std::cout << hex << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
