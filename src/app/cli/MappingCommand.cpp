// nuvrel-cli mapping normalize TEXT | mapping label-valid LABEL [ROLE]: the learned-mapping
// rules for a query pattern and for an element label.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/Json.h"
#include "reasoning/MappingStore.h"

namespace nuvrel::cli {

int runMapping(const std::vector<std::string>& args) {
    const Command& command = *findCommand("mapping");
    if (args.empty()) return usageError(command, "missing subcommand");
    if (args[0] == "normalize") {
        if (args.size() != 2) return usageError(command, "normalize expects one TEXT argument");
        std::cout << nlohmann::json(MappingStore::normalizeQuery(args[1])).dump() << std::endl;
        return 0;
    }
    if (args[0] == "label-valid") {
        if (args.size() != 2 && args.size() != 3) {
            return usageError(command, "label-valid expects LABEL and an optional ROLE");
        }
        std::optional<std::string_view> role;
        if (args.size() == 3) role = args[2];
        std::cout << nlohmann::json(MappingStore::isValidLabel(args[1], role)).dump() << std::endl;
        return 0;
    }
    return usageError(command, "unknown subcommand " + args[0]);
}

}  // namespace nuvrel::cli
