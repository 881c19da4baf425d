#pragma once
// The hotkeys as sway bindings. sway reports a binding when its key goes down (or up) with
// exactly its modifiers held, and says nothing about modifiers alone, so each modifier chord
// becomes one binding per key that can complete it (Control+Alt: "Control+Alt_L" or
// "Control+Alt_R" when Alt comes last, "Mod1+Control_L" or "Mod1+Control_R" when Control
// does), each in a press and a release form; the act key
// becomes a press binding with and without Shift. Pure: the tags map back to the tap events.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventTapPort.h"
#include "platform/linux/wayland/SwayBindings.h"

namespace nuvrel::sway {

struct HotkeyBinding {
    KeyBinding binding;
    // What the tap reports when it fires: a chord's press is the chord's modifiers held; its
    // release is all of them up, since sway says nothing about the modifiers still held once
    // one of them goes up; the act key is a key-down with its modifiers.
    TapEvent event;
    // The ports' virtual key code of the key whose press (or release) fires the binding.
    std::uint16_t completingKey = 0;
    bool operator==(const HotkeyBinding& o) const {
        return binding.keys == o.binding.keys && binding.tag == o.binding.tag &&
               binding.onRelease == o.binding.onRelease && event.type == o.event.type &&
               event.flags == o.event.flags && event.keyCode == o.event.keyCode &&
               completingKey == o.completingKey;
    }
};

struct ActKey {
    std::uint64_t modifiers = 0;  // EventFlags bits
    std::string keysym;           // sway's name of the key's unshifted symbol: "a"
    std::uint16_t keyCode = 0;    // the ports' virtual key code
};

// The bindings for `chords` (EventFlags masks; a left- or right-hand modifier key completes them)
// and the act key. Chords with bits outside the four modifiers, repeats and an act key whose symbol
// sway could not read are left out.
std::vector<HotkeyBinding> hotkeyBindings(const std::vector<std::uint64_t>& chords,
                                          const std::optional<ActKey>& act);

}  // namespace nuvrel::sway
