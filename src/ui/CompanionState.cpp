#include "ui/CompanionState.h"

namespace nuvrel {

const char* caseName(const CompanionState& state) {
    struct Name {
        const char* operator()(const CompanionStates::Following&) const { return "following"; }
        const char* operator()(const CompanionStates::Listening&) const { return "listening"; }
        const char* operator()(const CompanionStates::Pointing&) const { return "pointing"; }
        const char* operator()(const CompanionStates::Thinking&) const { return "thinking"; }
        const char* operator()(const CompanionStates::Navigating&) const { return "navigating"; }
    };
    return std::visit(Name{}, state);
}

}  // namespace nuvrel
