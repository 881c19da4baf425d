#pragma once
// The hotkey monitor's decisions, free of queues and taps: each event goes in with its type,
// flags and key code; out come whether to pass or swallow it and the effects the monitor must
// carry out, in order. The talk chord (Control+Option by default) listens while held, or in
// toggle mode from one activation to the next; the companion chord (Control+Option+Command)
// toggles the companion; the act key (Option+A) toggles act mode. The control command's verbs
// enter here too, so they pass the same debounce and the same rules as the keys.

#include <optional>
#include <vector>

#include "platform/EventTapPort.h"
#include "voice/HotkeyBindings.h"
#include "voice/HotkeyVerb.h"

namespace nuvrel {

class HotkeyStateMachine {
  public:
    enum class Effect {
        reenableTap,        // the system disabled the tap; turn it back on
        cancelDebounce,     // cancel and forget the pending press, if any
        scheduleDebounce,   // (re)start the 0.15 s press timer
        press,              // deliver onPress
        release,            // deliver onRelease
        cancel,             // deliver onCancel
        toggle,             // deliver onToggle
        actToggle,          // deliver onActToggle
        scheduleTimeLimit,  // start the listening time limit
        cancelTimeLimit,    // stop it
        timeLimit,          // deliver onTimeLimit
    };

    struct Step {
        TapDecision decision = TapDecision::pass;
        std::vector<Effect> effects;
    };

    static constexpr std::uint16_t keyCodeA = 0;        // ANSI position of A
    static constexpr std::uint16_t keyCodeEscape = 53;  // ANSI position of Escape

    void setBindings(const HotkeyBindings& bindings) { bindings_ = bindings; }
    const HotkeyBindings& bindings() const { return bindings_; }
    // In toggle mode one activation of the talk chord starts listening and the next ends it.
    void setToggleMode(bool on) { toggleMode_ = on; }
    bool toggleMode() const { return toggleMode_; }

    // One event from the tap.
    Step handle(const TapEvent& event);
    // One verb of the control command.
    Step control(HotkeyVerb verb);
    // The debounce timer ran out.
    Step debounceElapsed();
    // A listening session not held by the keys ran out of time.
    Step timeLimitElapsed();

    bool isHotkeyDown() const { return listening_; }
    bool toggleFired() const { return toggleFired_; }

  private:
    // What the running debounce does when it ends, and whether the keys asked for it.
    struct Pending {
        bool start = true;
        bool byKeys = true;
    };

    Step flagsChanged(std::uint64_t flags);
    void schedule(Step& step, Pending pending);
    void dropPending(Step& step);
    void end(Step& step, Effect how);

    HotkeyBindings bindings_;
    bool toggleMode_ = false;
    bool listening_ = false;
    bool heldByKeys_ = false;  // the session ends when the talk chord goes up
    bool toggleFired_ = false;
    bool latched_ = false;  // toggle mode: the chord acted and must go up before it acts again
    std::optional<Pending> pending_;
};

}  // namespace nuvrel
