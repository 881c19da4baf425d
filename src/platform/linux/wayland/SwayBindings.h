#pragma once
// The sway commands that add and remove our key bindings at run time. A binding runs
// `nop <tag>`, which does nothing in sway but is reported to IPC subscribers of binding events,
// so the tag tells us which of our bindings fired. Commands are text that sway splits on ';'
// and ','; keys and tags are therefore checked against a narrow alphabet before they go in.

#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::sway {

struct KeyBinding {
    std::string keys;  // sway's notation: "Control+Alt_L", "Mod1+Control_L", "Mod4+Control+Alt_L"
    std::string tag;   // reported back by binding events: "nuvrel-hold-press"
    bool onRelease = false;
};

bool validKeys(std::string_view keys);
bool validTag(std::string_view tag);

// "bindsym --no-warn --no-repeat Control+Alt_L nop nuvrel-hold-press"; with onRelease
// "bindsym --no-warn --release ..."; nothing when the keys or the tag are not valid.
std::optional<std::string> bindCommand(const KeyBinding& binding);
// "unbindsym Control+Alt_L" or "unbindsym --release Control+Alt_L".
std::optional<std::string> unbindCommand(const KeyBinding& binding);

// The tag of a binding event's command when it is "nop <valid tag>".
std::optional<std::string> tagOfCommand(std::string_view command);

}  // namespace nuvrel::sway
