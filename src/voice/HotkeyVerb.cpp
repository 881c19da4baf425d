#include "voice/HotkeyVerb.h"

#include <utility>

namespace nuvrel {

namespace {
constexpr std::pair<HotkeyVerb, const char*> kNames[] = {
    {HotkeyVerb::listenPress, "listen-press"},
    {HotkeyVerb::listenRelease, "listen-release"},
    {HotkeyVerb::listenToggle, "listen-toggle"},
    {HotkeyVerb::cancel, "cancel"},
    {HotkeyVerb::companionToggle, "companion-toggle"},
    {HotkeyVerb::actToggle, "act-toggle"},
};
}  // namespace

std::optional<HotkeyVerb> hotkeyVerbNamed(std::string_view name) {
    for (const auto& [verb, text] : kNames) {
        if (name == text) return verb;
    }
    return std::nullopt;
}

const char* nameOf(HotkeyVerb verb) {
    for (const auto& [candidate, text] : kNames) {
        if (candidate == verb) return text;
    }
    return "";
}

const char* hotkeyVerbList() {
    return "listen-press|listen-release|listen-toggle|cancel|companion-toggle|act-toggle";
}

}  // namespace nuvrel
