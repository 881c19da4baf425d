#pragma once
// What another program may ask the hotkey monitor to do (`nuvrel-cli control VERB`): the same
// acts the keys perform, by name.

#include <optional>
#include <string_view>

namespace nuvrel {

enum class HotkeyVerb {
    listenPress,      // as if the talk chord went down
    listenRelease,    // as if it went up
    listenToggle,     // start listening, or end it and ask
    cancel,           // end listening without asking
    companionToggle,  // as the companion chord
    actToggle,        // as the act-mode key
};

// "listen-press" ...; absent for any other text.
std::optional<HotkeyVerb> hotkeyVerbNamed(std::string_view name);
const char* nameOf(HotkeyVerb verb);
// Every verb's name, separated by "|", for usage lines.
const char* hotkeyVerbList();

}  // namespace nuvrel
