#pragma once
// The ports' virtual key codes are ANSI key positions, not characters. X names positions too
// (XKB key names such as "AC01" for the key right of Caps Lock), so the table maps code <->
// XKB name, with a keysym to fall back on where a server names its keys differently.

#include <cstdint>
#include <string_view>

#include "platform/EventPosterPort.h"

namespace nuvrel::x11 {

inline constexpr std::uint16_t kNoKeyCode = 0xFFFF;  // a key with no ANSI position

struct KeyPosition {
    std::uint16_t code;      // the ports' virtual key code
    const char* xkbName;     // four-letter XKB key name
    unsigned long keysym;    // the key's unshifted US keysym
    std::uint64_t modifier;  // the flag bit this key holds down (modifier keys only)
};

const KeyPosition* keyPositionForCode(std::uint16_t code);
const KeyPosition* keyPositionForXkbName(std::string_view name);
const KeyPosition* keyPositionForKeysym(unsigned long keysym);

// The modifier flag bits, in the order modifiers are pressed.
inline constexpr std::uint64_t kModifierFlagOrder[] = {EventFlags::control, EventFlags::option,
                                                       EventFlags::shift, EventFlags::command};

}  // namespace nuvrel::x11
