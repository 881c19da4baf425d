#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJson.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "screen/AccessibilityExtractor.h"

namespace nuvrel::cli {

// The frontmost application's elements as a JSON array, optionally only the interactive ones.
int runAxDump(const std::vector<std::string>& args) {
    const auto& command = *findCommand("ax");
    if (args.empty() || args[0] != "dump") {
        return usageError(command,
                          args.empty() ? "missing subcommand" : "unknown subcommand: " + args[0]);
    }
    bool interactive = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--interactive" && !interactive) {
            interactive = true;
        } else {
            return usageError(command, "unexpected argument: " + args[i]);
        }
    }
    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::cerr << "nuvrel-cli ax: " << error << std::endl;
        return 1;
    }
    auto elements =
        AccessibilityExtractor::extractElements(desktop->accessibility(), desktop->workspace());
    if (interactive) elements = AccessibilityExtractor::filterInteractive(elements);
    std::cout << printable(toJson(elements)) << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
