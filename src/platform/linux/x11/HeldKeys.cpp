#include "platform/linux/x11/HeldKeys.h"

namespace nuvrel::x11 {

std::optional<TapEvent> HeldKeys::press(unsigned keycode, const KeyPosition* position) {
    const std::uint64_t modifier = position ? position->modifier : 0;
    const std::uint16_t code = position ? position->code : kNoKeyCode;
    const bool repeat = held_.count(keycode) > 0;
    held_[keycode] = modifier;
    if (modifier) {
        if (repeat) return std::nullopt;
        return TapEvent{TapEvent::flagsChanged, flags(), code};
    }
    // A repeated press of an ordinary key is key repeat: another key-down, as the hotkeys expect.
    return TapEvent{TapEvent::keyDown, flags(), code};
}

std::optional<TapEvent> HeldKeys::release(unsigned keycode, const KeyPosition* position) {
    auto it = held_.find(keycode);
    if (it == held_.end()) return std::nullopt;  // a second release of the same key
    const std::uint64_t modifier = it->second;
    held_.erase(it);
    if (!modifier) return std::nullopt;
    return TapEvent{TapEvent::flagsChanged, flags(), position ? position->code : kNoKeyCode};
}

std::uint64_t HeldKeys::flags() const {
    std::uint64_t f = 0;
    for (const auto& [keycode, modifier] : held_) f |= modifier;
    return f;
}

}  // namespace nuvrel::x11
