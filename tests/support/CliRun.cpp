#include "support/CliRun.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/TestSupport.h"

namespace nuvrel::test {

std::string shellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun runProgram(const std::string& program, const std::string& arguments,
                  const std::string& input) {
    TempDir dir;
    writeFile(dir / "in", input);
    const auto command =
        shellQuoted(program) + " " + arguments + " <" + shellQuoted((dir / "in").string()) + " >" +
        shellQuoted((dir / "out").string()) + " 2>" + shellQuoted((dir / "err").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "out"), readFile(dir / "err")};
}

}  // namespace nuvrel::test
