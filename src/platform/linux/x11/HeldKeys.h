#pragma once
// Turns raw key presses and releases into EventTapPort's tap events: key-down for ordinary keys,
// flags-changed (with the new flag set) for modifier keys. Keeps the set of held keys, because
// releases can arrive twice (xdotool sends each one twice) and presses repeat.

#include <cstdint>
#include <map>
#include <optional>

#include "platform/EventTapPort.h"
#include "platform/linux/x11/KeyPositions.h"

namespace nuvrel::x11 {

class HeldKeys {
  public:
    // `position` is the key's place in the key position table, null for keys outside it.
    std::optional<TapEvent> press(unsigned keycode, const KeyPosition* position);
    std::optional<TapEvent> release(unsigned keycode, const KeyPosition* position);
    std::uint64_t flags() const;
    bool isHeld(unsigned keycode) const { return held_.count(keycode) > 0; }
    void clear() { held_.clear(); }

  private:
    std::map<unsigned, std::uint64_t> held_;  // keycode -> the modifier flag it holds (or 0)
};

}  // namespace nuvrel::x11
