#include "voice/HotkeyStateMachine.h"

#include "platform/EventPosterPort.h"

namespace nuvrel {

namespace {

// Every bit of `inner` is in `outer`.
bool within(std::uint64_t inner, std::uint64_t outer) {
    return (inner & ~outer) == 0;
}

}  // namespace

void HotkeyStateMachine::schedule(Step& step, Pending pending) {
    step.effects.push_back(Effect::cancelDebounce);
    step.effects.push_back(Effect::scheduleDebounce);
    pending_ = pending;
}

void HotkeyStateMachine::dropPending(Step& step) {
    step.effects.push_back(Effect::cancelDebounce);
    pending_.reset();
}

void HotkeyStateMachine::end(Step& step, Effect how) {
    const bool timed = !heldByKeys_;
    listening_ = false;
    heldByKeys_ = false;
    step.effects.push_back(how);
    if (timed && how != Effect::timeLimit) step.effects.push_back(Effect::cancelTimeLimit);
}

HotkeyStateMachine::Step HotkeyStateMachine::handle(const TapEvent& event) {
    switch (event.type) {
        case TapEvent::tapDisabledByTimeout:
        case TapEvent::tapDisabledByUserInput:
            return {TapDecision::pass, {Effect::reenableTap}};
        case TapEvent::keyDown: {
            const std::uint64_t held = event.flags & HotkeyCombos::kModifierBits;
            const HotkeyCombo& act = bindings_.act;
            // Shift may come along unless the combination names it; any other modifier, or a
            // held talk key, means the user is typing something else.
            const std::uint64_t extra = held & ~act.modifiers & ~EventFlags::shift;
            if (act.key && event.keyCode == *act.key && within(act.modifiers, held) && !extra &&
                !listening_) {
                return {TapDecision::swallow, {Effect::actToggle}};
            }
            // Escape ends a session no key is holding (toggle mode, the control command).
            if (event.keyCode == keyCodeEscape && listening_ && !heldByKeys_) {
                Step step;
                end(step, Effect::cancel);
                return step;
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
    const std::uint64_t held = flags & HotkeyCombos::kModifierBits;
    const std::uint64_t talk = bindings_.talk.modifiers;
    const std::uint64_t companion = bindings_.companion.modifiers;
    Step step;  // flags-changed events always pass

    if (companion && within(companion, held)) {
        if (toggleFired_) return step;
        dropPending(step);
        if (listening_) end(step, Effect::cancel);
        toggleFired_ = true;
        step.effects.push_back(Effect::toggle);
    } else if (talk && within(talk, held)) {
        if (toggleFired_ || latched_) return step;
        if (toggleMode_) {
            if (!pending_) schedule(step, {!listening_, true});
        } else if (!listening_) {
            schedule(step, {true, true});
        }
    } else if ((held & talk) == 0) {
        if (pending_ && pending_->byKeys) dropPending(step);
        if (listening_ && heldByKeys_) end(step, Effect::release);
        toggleFired_ = false;
        latched_ = false;
    } else {
        // Part of the chord is still held; a pending press stays scheduled otherwise.
        latched_ = false;
        if (listening_ && heldByKeys_) {
            dropPending(step);
            end(step, Effect::release);
        }
    }
    return step;
}

HotkeyStateMachine::Step HotkeyStateMachine::control(HotkeyVerb verb) {
    Step step;
    switch (verb) {
        case HotkeyVerb::listenPress:
            if (!listening_ && !toggleFired_) schedule(step, {true, false});
            break;
        case HotkeyVerb::listenRelease:
            if (pending_ && !pending_->byKeys) dropPending(step);
            if (listening_) end(step, Effect::release);
            break;
        case HotkeyVerb::listenToggle:
            if (listening_) {
                if (pending_) dropPending(step);
                end(step, Effect::release);
            } else if (pending_ && !pending_->byKeys) {
                dropPending(step);  // a second toggle before the first took effect
            } else if (!toggleFired_) {
                schedule(step, {true, false});
            }
            break;
        case HotkeyVerb::cancel:
            if (pending_) dropPending(step);
            if (listening_) end(step, Effect::cancel);
            break;
        case HotkeyVerb::companionToggle:
            dropPending(step);
            if (listening_) end(step, Effect::cancel);
            step.effects.push_back(Effect::toggle);
            break;
        case HotkeyVerb::actToggle:
            if (!listening_) step.effects.push_back(Effect::actToggle);
            break;
    }
    return step;
}

HotkeyStateMachine::Step HotkeyStateMachine::debounceElapsed() {
    if (!pending_) return {};
    const Pending pending = *pending_;
    pending_.reset();
    Step step;
    if (pending.byKeys && toggleMode_) latched_ = true;
    if (!pending.start) {
        if (listening_) end(step, Effect::release);
        return step;
    }
    if (listening_ || toggleFired_) return {};
    listening_ = true;
    // Keys held down end the session when they go up; every other session has a time limit.
    heldByKeys_ = pending.byKeys && !toggleMode_;
    step.effects.push_back(Effect::press);
    if (!heldByKeys_) step.effects.push_back(Effect::scheduleTimeLimit);
    return step;
}

HotkeyStateMachine::Step HotkeyStateMachine::timeLimitElapsed() {
    Step step;
    if (listening_ && !heldByKeys_) end(step, Effect::timeLimit);
    return step;
}

}  // namespace nuvrel
