// nuvrel-cli match QUERY < elements.json: the element that best matches a text.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/ElementsInput.h"
#include "app/cli/Json.h"
#include "reasoning/ElementMatcher.h"

namespace nuvrel::cli {

int runMatch(const std::vector<std::string>& args) {
    const Command& command = *findCommand("match");
    if (args.size() != 1) return usageError(command, "expected one QUERY argument");
    std::vector<AXElementInfo> elements;
    try {
        elements = readElementsFromStdin();
    } catch (const std::invalid_argument& e) {
        return usageError(command, e.what());
    }
    const auto match = ElementMatcher::bestMatch(args[0], elements);
    nlohmann::json out = nullptr;
    if (match) {
        out = {{"label", match->element.label},
               {"role", match->element.role.wire()},
               {"score", match->score},
               {"caption", match->caption}};
    }
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
