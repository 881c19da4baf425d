#pragma once
// The texts of one vision request: the system prompt that teaches the model the reply format,
// and the user text with the question, recent conversation, application context, workflow
// progress and the interactive elements on screen. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/session/SessionEntry.h"

namespace nuvrel::PromptBuilder {

// The prompt for an image of width x height pixels.
std::string systemPrompt(int width, int height);

// How many history messages the user text repeats (the most recent ones).
inline constexpr std::size_t historyMessages = 4;

struct UserTextInput {
    std::string question;
    std::vector<SessionMessage> history;
    std::optional<AppContext> appContext;
    std::vector<AXElementInfo> elements;  // all of them; the text lists the interactive ones
    bool isWorkflowContinuation = false;
    std::optional<std::int64_t> workflowStepNumber;
    std::optional<std::string> workflowLog;
};

std::string userText(const UserTextInput& input);

}  // namespace nuvrel::PromptBuilder
