// nuvrel-cli caption truncate: the caption as the overlay shows it (stdin -> stdout, no line
// feed added).
#include <iostream>
#include <iterator>

#include "app/cli/Commands.h"
#include "reasoning/VisionResponse.h"

namespace nuvrel::cli {

int runCaption(const std::vector<std::string>& args) {
    const Command& command = *findCommand("caption");
    if (args.size() != 1 || args[0] != "truncate") return usageError(command, "expected: truncate");
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::cout << VisionResponse::truncateCaption(text) << std::flush;
    return 0;
}

}  // namespace nuvrel::cli
