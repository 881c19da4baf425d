// nuvrel-cli prompt system --size W,H | prompt user < input.json
// Prints the system prompt for an image of W x H pixels, or the user text for the question
// described on standard input, exactly as the vision request carries them, followed by one
// line feed (like the other text commands).

#include <charconv>
#include <iostream>

#include "app/cli/Commands.h"
#include "app/cli/RecordJsonInput.h"
#include "reasoning/PromptBuilder.h"

namespace nuvrel::cli {

namespace {

std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int runPrompt(const std::vector<std::string>& args) {
    const Command& command = *findCommand("prompt");
    if (args.empty()) return usageError(command, "missing 'system' or 'user'");
    if (args[0] == "system") {
        if (args.size() != 3 || args[1] != "--size")
            return usageError(command, "expected --size W,H");
        const std::string_view size = args[2];
        const auto comma = size.find(',');
        const auto width =
            comma == std::string_view::npos ? std::nullopt : parseInt(size.substr(0, comma));
        const auto height =
            comma == std::string_view::npos ? std::nullopt : parseInt(size.substr(comma + 1));
        if (!width || !height || *width <= 0 || *height <= 0) {
            return usageError(command, "bad size '" + args[2] + "', expected W,H");
        }
        std::cout << PromptBuilder::systemPrompt(*width, *height) << std::endl;
        return 0;
    }
    if (args[0] == "user") {
        if (args.size() != 1) return usageError(command, "unexpected argument: " + args[1]);
        QuestionInput input;
        try {
            input = questionInputFromJson(readJsonFromStdin());
        } catch (const std::invalid_argument& e) {
            return usageError(command, e.what());
        }
        std::cout << PromptBuilder::userText({input.question, input.history, input.appContext,
                                              input.elements, input.isWorkflowContinuation,
                                              input.workflowStepNumber, input.workflowLog})
                  << std::endl;
        return 0;
    }
    return usageError(command, "unknown prompt '" + args[0] + "'");
}

}  // namespace nuvrel::cli
