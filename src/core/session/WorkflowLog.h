#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel {

struct WorkflowStepLog {
    std::int64_t stepNumber = 1;
    std::string action;                  // the caption shown for the step
    std::optional<std::string> outcome;  // "done" once a later step was added
    bool operator==(const WorkflowStepLog&) const = default;
};

struct WorkflowLog {
    std::string goal;
    std::vector<WorkflowStepLog> steps;

    // "Goal: \"...\"" then one line per step, joined with "\n".
    std::string formatted() const;
    bool operator==(const WorkflowLog&) const = default;
};

}  // namespace nuvrel
