#pragma once
// Runs a built command-line program as a user would (through the shell), with optional
// standard input, and collects its exit status and both outputs.

#include <string>

namespace nuvrel::test {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `arguments` are passed to the shell as written: quote them with shellQuoted().
CliRun runProgram(const std::string& program, const std::string& arguments,
                  const std::string& input = "");

std::string shellQuoted(const std::string& text);

}  // namespace nuvrel::test
