#pragma once
// The hotkey monitor's decisions, free of queues and taps: each event goes in with its type,
// flags and key code; out come whether to pass or swallow it and the effects the monitor must
// carry out, in order. Control+Option held is the push-to-talk key, Control+Option+Command the
// companion toggle, Option+A the act-mode toggle.

#include <vector>

#include "platform/EventTapPort.h"

namespace nuvrel {

class HotkeyStateMachine {
  public:
    enum class Effect {
        reenableTap,       // the system disabled the tap; turn it back on
        cancelDebounce,    // cancel and forget the pending press, if any
        scheduleDebounce,  // (re)start the 0.15 s press timer
        press,             // deliver onPress
        release,           // deliver onRelease
        cancel,            // deliver onCancel
        toggle,            // deliver onToggle
        actToggle,         // deliver onActToggle
    };

    struct Step {
        TapDecision decision = TapDecision::pass;
        std::vector<Effect> effects;
    };

    static constexpr std::uint16_t keyCodeA = 0;  // ANSI position of A

    // One event from the tap.
    Step handle(const TapEvent& event);
    // The debounce timer ran out.
    Step debounceElapsed();

    bool isHotkeyDown() const { return isHotkeyDown_; }
    bool toggleFired() const { return toggleFired_; }

  private:
    Step flagsChanged(std::uint64_t flags);
    bool isHotkeyDown_ = false;
    bool toggleFired_ = false;
};

}  // namespace nuvrel
