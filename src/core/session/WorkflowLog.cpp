#include "core/session/WorkflowLog.h"

namespace nuvrel {

std::string WorkflowLog::formatted() const {
    std::string text = "Goal: \"" + goal + "\"";
    for (const auto& step : steps) {
        text += "\nStep " + std::to_string(step.stepNumber) + ": " + step.action;
        if (step.outcome) text += " -> " + *step.outcome;
    }
    return text;
}

}  // namespace nuvrel
