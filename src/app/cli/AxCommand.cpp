#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJson.h"
#include "app/cli/Timing.h"
#include "platform/linux/desktop/OpenDesktop.h"
#include "screen/AccessibilityExtractor.h"

namespace nuvrel::cli {

namespace {

int dump(const Command& command, const std::vector<std::string>& args) {
    bool interactive = false;
    for (const auto& arg : args) {
        if (arg == "--interactive" && !interactive) {
            interactive = true;
        } else {
            return usageError(command, "unexpected argument: " + arg);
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

// Each run takes a fresh snapshot of the frontmost application and extracts from it, as a
// hotkey press does.
int measure(const Command& command, const std::vector<std::string>& args) {
    std::string problem;
    const auto runs = parseRuns(args, 10, problem);
    if (!runs) return usageError(command, problem);
    std::string error;
    auto desktop = openDesktop(error);
    if (!desktop) {
        std::cerr << "nuvrel-cli ax: " << error << std::endl;
        return 1;
    }
    std::size_t elements = 0;
    const auto times = timeRuns(*runs, [&] {
        elements =
            AccessibilityExtractor::extractElements(desktop->accessibility(), desktop->workspace())
                .size();
        return true;
    });
    if (!times) return 1;
    nlohmann::ordered_json out;
    out["runs"] = times->runs;
    out["elements"] = elements;
    out["median_ms"] = times->medianMs;
    out["min_ms"] = times->minMs;
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace

// `ax dump` prints the frontmost application's elements as a JSON array, optionally only the
// interactive ones; `ax time` measures reading them.
int runAx(const std::vector<std::string>& args) {
    const auto& command = *findCommand("ax");
    if (args.empty()) return usageError(command, "missing subcommand");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "dump") return dump(command, rest);
    if (args[0] == "time") return measure(command, rest);
    return usageError(command, "unknown subcommand: " + args[0]);
}

}  // namespace nuvrel::cli
