// nuvrel-cli control VERB: tells the running nuvrel to act as its hotkeys would, so that any
// desktop's own shortcut settings can start a question. Exit 0 when it took the verb, 1 when
// no Nuvrel runs (or it refused), 2 on bad arguments.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/lifecycle/SingleInstance.h"

namespace nuvrel::cli {

int runControl(const std::vector<std::string>& args) {
    const Command& command = *findCommand("control");
    if (args.size() != 1) return usageError(command, "expected one VERB");
    const auto verb = hotkeyVerbNamed(args[0]);
    if (!verb) return usageError(command, "unknown verb: " + args[0]);
    std::string error;
    const auto outcome = SingleInstance::sendControl(SingleInstance::defaultFolder(), *verb, error);
    if (outcome == SingleInstance::ControlOutcome::notRunning) {
        std::cerr << "nuvrel-cli control: " << error << std::endl;
        return 1;
    }
    const bool accepted = outcome == SingleInstance::ControlOutcome::accepted;
    // Written out so the field order and spacing stay as scripts match them.
    std::cout << "{\"verb\": \"" << nameOf(*verb)
              << "\", \"accepted\": " << (accepted ? "true" : "false") << "}" << std::endl;
    if (!accepted) std::cerr << "nuvrel-cli control: " << error << std::endl;
    return accepted ? 0 : 1;
}

}  // namespace nuvrel::cli
