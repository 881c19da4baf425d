// nuvrel-cli greeting TEXT: the canned reply to a bare greeting, or exit 1 without output.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel::cli {

int runGreeting(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError(*findCommand("greeting"), "expected one TEXT argument");
    const auto reply = ReasoningRouter::matchGreeting(args[0]);
    if (!reply) return 1;
    std::cout << nlohmann::json(*reply).dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
