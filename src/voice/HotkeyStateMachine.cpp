#include "voice/HotkeyStateMachine.h"

#include "platform/EventPosterPort.h"

namespace nuvrel {

namespace {
bool has(std::uint64_t flags, std::uint64_t bit) {
    return (flags & bit) != 0;
}
}  // namespace

HotkeyStateMachine::Step HotkeyStateMachine::handle(const TapEvent& event) {
    switch (event.type) {
        case TapEvent::tapDisabledByTimeout:
        case TapEvent::tapDisabledByUserInput:
            return {TapDecision::pass, {Effect::reenableTap}};
        case TapEvent::keyDown: {
            const bool option = has(event.flags, EventFlags::option);
            const bool control = has(event.flags, EventFlags::control);
            const bool command = has(event.flags, EventFlags::command);
            // Shift and other modifiers do not matter; Control or a held hotkey means the user
            // is typing something else.
            if (event.keyCode == keyCodeA && option && !control && !command && !isHotkeyDown_) {
                return {TapDecision::swallow, {Effect::actToggle}};
            }
            return {};
        }
        case TapEvent::flagsChanged:
            return flagsChanged(event.flags);
        default:
            return {};
    }
}

HotkeyStateMachine::Step HotkeyStateMachine::flagsChanged(std::uint64_t flags) {
    const bool control = has(flags, EventFlags::control);
    const bool option = has(flags, EventFlags::option);
    const bool command = has(flags, EventFlags::command);
    Step step;  // flags-changed events always pass

    if (control && option && command) {
        if (toggleFired_) return step;
        step.effects.push_back(Effect::cancelDebounce);
        if (isHotkeyDown_) {
            isHotkeyDown_ = false;
            step.effects.push_back(Effect::cancel);
        }
        toggleFired_ = true;
        step.effects.push_back(Effect::toggle);
    } else if (control && option) {
        if (!isHotkeyDown_ && !toggleFired_) {
            step.effects.push_back(Effect::cancelDebounce);
            step.effects.push_back(Effect::scheduleDebounce);
        }
    } else if (!control && !option) {
        step.effects.push_back(Effect::cancelDebounce);
        if (isHotkeyDown_) {
            isHotkeyDown_ = false;
            step.effects.push_back(Effect::release);
        }
        toggleFired_ = false;
    } else if (isHotkeyDown_) {
        // Exactly one of the two is still held; a pending press stays scheduled otherwise.
        step.effects.push_back(Effect::cancelDebounce);
        isHotkeyDown_ = false;
        step.effects.push_back(Effect::release);
    }
    return step;
}

HotkeyStateMachine::Step HotkeyStateMachine::debounceElapsed() {
    if (isHotkeyDown_ || toggleFired_) return {};
    isHotkeyDown_ = true;
    return {TapDecision::pass, {Effect::press}};
}

}  // namespace nuvrel
