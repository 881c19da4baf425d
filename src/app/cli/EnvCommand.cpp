#include <iostream>
#include <iterator>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "backend/EnvLoader.h"

namespace nuvrel::cli {

// env parse: reads a .env text on stdin and prints what it would set in an empty environment.
int runEnv(const std::vector<std::string>& args) {
    const Command& self = *findCommand("env");
    if (args.empty()) return usageError(self, "missing subcommand");
    if (args[0] != "parse") return usageError(self, "unknown subcommand: " + args[0]);
    if (args.size() > 1) return usageError(self, "unexpected argument: " + args[1]);

    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    MapEnvironment env;
    EnvLoader::parse(text, env);
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, value] : env.values()) out[name] = value;
    // Values are whatever bytes the file held; invalid UTF-8 is replaced rather than fatal.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
