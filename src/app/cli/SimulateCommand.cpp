#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/Commands.h"
#include "app/simulate/Scenario.h"
#include "app/simulate/ScenarioRunner.h"

namespace nuvrel::cli {

// Runs a scenario file on the simulated desktop and prints what the user would see and what
// left the machine, one JSON object per line. Exit 2 for a file that is not a scenario.
int runSimulate(const std::vector<std::string>& args) {
    const Command& command = *findCommand("simulate");
    if (args.size() != 1) return usageError(command, "expected one FILE");
    std::ifstream file(args[0], std::ios::binary);
    if (!file) {
        std::cerr << "nuvrel-cli simulate: cannot read " << args[0] << std::endl;
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) {
        std::cerr << "nuvrel-cli simulate: " << args[0] << " is not JSON" << std::endl;
        return 2;
    }
    Scenario scenario;
    try {
        scenario = Scenario::parse(json);
    } catch (const ScenarioError& e) {
        std::cerr << "nuvrel-cli simulate: " << e.what() << std::endl;
        return 2;
    }
    runScenario(scenario, std::cout);
    std::cout.flush();
    return 0;
}

}  // namespace nuvrel::cli
