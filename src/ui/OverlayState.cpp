#include "ui/OverlayState.h"

namespace nuvrel {

const char* caseName(const OverlayState& state) {
    if (std::holds_alternative<OverlayStates::Message>(state)) return "message";
    if (std::holds_alternative<OverlayStates::Error>(state)) return "error";
    return "hidden";
}

std::string textOf(const OverlayState& state) {
    if (auto* m = std::get_if<OverlayStates::Message>(&state)) return m->text;
    if (auto* e = std::get_if<OverlayStates::Error>(&state)) return e->text;
    return {};
}

}  // namespace nuvrel
