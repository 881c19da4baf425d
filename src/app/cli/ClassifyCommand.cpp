#include <iostream>

#include "app/cli/Commands.h"
#include "screen/AppClassifier.h"

namespace nuvrel::cli {

// Prints the category of an application id: native, electron or browser.
int runClassify(const std::vector<std::string>& args) {
    const auto& command = *findCommand("classify");
    if (args.size() != 1)
        return usageError(command, args.empty() ? "missing ID" : "too many arguments");
    std::cout << rawValue(AppClassifier::classify(args[0])) << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
