#pragma once
// One nuvrel-cli subcommand. Commands print one JSON document on stdout, log on stderr, and
// return 0 on success, 2 on bad arguments (after a one-line usage error), other codes as each
// command documents.

#include <string>
#include <vector>

namespace nuvrel::cli {

struct Command {
    const char* name;
    const char* usage;  // arguments after the name, e.g. "[--act] QUESTION"
    int (*run)(const std::vector<std::string>& args);
};

// Prints "usage: nuvrel-cli <name> <usage>" (with `problem` first) to stderr and returns 2.
int usageError(const Command& command, const std::string& problem);

// Every subcommand, in the order `nuvrel-cli --help` lists them.
const std::vector<Command>& commands();

}  // namespace nuvrel::cli
