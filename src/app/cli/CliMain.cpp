// nuvrel-cli: diagnostic and scripting commands over the same code the app runs.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/Commands.h"

namespace {

void printUsage(std::ostream& out) {
    out << "usage: nuvrel-cli <command> [arguments]\ncommands:\n";
    for (const auto& c : nuvrel::cli::commands()) {
        out << "  " << c.name << (*c.usage ? " " : "") << c.usage << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "nuvrel-cli: missing command" << std::endl;
        printUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    const auto* command = nuvrel::cli::findCommand(name);
    if (!command) {
        std::cerr << "nuvrel-cli: unknown command '" << name << "'" << std::endl;
        printUsage(std::cerr);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        return command->run(args);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
