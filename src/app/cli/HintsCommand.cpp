// nuvrel-cli hints < input.json
// Prints the difficulty hints the proxy route sends for the question described on standard
// input (the same input as `prompt user`).

#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJsonInput.h"
#include "reasoning/DifficultyScorer.h"

namespace nuvrel::cli {

int runHints(const std::vector<std::string>& args) {
    const Command& command = *findCommand("hints");
    if (!args.empty()) return usageError(command, "unexpected argument: " + args[0]);
    QuestionInput input;
    try {
        input = questionInputFromJson(readJsonFromStdin());
    } catch (const std::invalid_argument& e) {
        return usageError(command, e.what());
    }
    const auto category =
        input.appContext ? std::optional<AppCategory>(input.appContext->category) : std::nullopt;
    const auto hints = DifficultyScorer::score(input.question, category, input.elements,
                                               static_cast<std::int64_t>(input.history.size()));
    std::cout << DifficultyScorer::encodeHints(hints).dump() << std::endl;
    return 0;
}

}  // namespace nuvrel::cli
