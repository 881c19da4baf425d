#pragma once
// What the companion cursor is doing.

#include <string>
#include <variant>

namespace nuvrel {

namespace CompanionStates {
// The microphone records; `audioPower` is the latest input level.
struct Listening {
    double audioPower = 0;
    bool operator==(const Listening&) const = default;
};
// Resting on a result and showing its caption.
struct Pointing {
    std::string caption;
    bool operator==(const Pointing&) const = default;
};
// Trailing the pointer (the initial state).
struct Following {
    bool operator==(const Following&) const = default;
};
// Waiting for the model's answer.
struct Thinking {
    bool operator==(const Thinking&) const = default;
};
// In flight, to a target or back to the pointer.
struct Navigating {
    bool operator==(const Navigating&) const = default;
};
}  // namespace CompanionStates

using CompanionState =
    std::variant<CompanionStates::Following, CompanionStates::Listening, CompanionStates::Pointing,
                 CompanionStates::Thinking, CompanionStates::Navigating>;

// "following", "listening", "pointing", "thinking" or "navigating": the case without its
// payload, so a new listening level alone does not change it.
const char* caseName(const CompanionState& state);

}  // namespace nuvrel
