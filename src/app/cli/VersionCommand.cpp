#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "nuvrel/Version.h"

namespace nuvrel::cli {

int runVersion(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError(*findCommand("version"), "unexpected argument: " + args[0]);
    nlohmann::json out = {{"name", "nuvrel"}, {"version", kVersion}};
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
