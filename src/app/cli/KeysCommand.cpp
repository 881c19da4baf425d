// nuvrel-cli keys describe|normalize|check COMBO: how act mode reads a key combination.
// `check` reports what pressing it would post, without posting anything.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "screen/ActionExecutor.h"

namespace nuvrel::cli {

int runKeys(const std::vector<std::string>& args) {
    const Command& command = *findCommand("keys");
    if (args.size() != 2) return usageError(command, "expected a subcommand and one COMBO");
    const std::string& combo = args[1];
    if (args[0] == "describe") {
        std::cout << nlohmann::json(ActionExecutor::describe(cu::Key{combo})).dump() << std::endl;
        return 0;
    }
    if (args[0] == "normalize") {
        auto normalized = ActionExecutor::normalizeCombo(ActionExecutor::comboNames(combo));
        std::cout << nlohmann::json(normalized).dump() << std::endl;
        return 0;
    }
    if (args[0] == "check") {
        nlohmann::json out;
        try {
            auto press = ActionExecutor::keyPressFor(combo);
            out = {{"blocked", false}, {"error", nullptr}, {"key_code", press.keyCode}, {"flags", press.flags}};
        } catch (const ActionError& e) {
            out = {{"blocked", e.kind() == ActionError::Kind::destructiveComboBlocked},
                   {"error", e.what()},
                   {"key_code", nullptr},
                   {"flags", 0}};
        }
        std::cout << out.dump() << std::endl;
        return 0;
    }
    return usageError(command, "unknown subcommand " + args[0]);
}

}  // namespace nuvrel::cli
