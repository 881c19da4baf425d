#pragma once
// Watches the keyboard of the whole session through the event tap and turns the chosen chords
// (and the control command's verbs) into the orchestrator's callbacks, each delivered
// asynchronously on the main queue. Only the act-mode key's key-down is ever swallowed.

#include <functional>

#include "core/runtime/MainQueue.h"
#include "platform/AccessibilityPort.h"
#include "platform/EventTapPort.h"
#include "voice/HotkeyStateMachine.h"

namespace nuvrel {

class HotkeyManager {
  public:
    struct Callbacks {
        std::function<void()> onPress;      // the hotkey went down (after the debounce)
        std::function<void()> onRelease;    // the hotkey went up after a press
        std::function<void()> onCancel;     // a press became a toggle chord
        std::function<void()> onToggle;     // Control+Option+Command
        std::function<void()> onActToggle;  // Option+A
        // A session no key holds (toggle mode, the control command) ran past the time limit.
        std::function<void()> onTimeLimit;
    };

    static constexpr double debounceSeconds = 0.15;
    static constexpr double listenTimeLimitSeconds = 60;

    // Stores the callbacks and installs the tap when Accessibility is granted. Lives on the
    // main thread, as do the tap's events.
    HotkeyManager(EventTapPort& tap, AccessibilityPort& accessibility, MainQueue& mainQueue,
                  Callbacks callbacks);
    // Disables and removes the tap.
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Installs the tap if the process is trusted for Accessibility.
    void setupEventTap();
    // Whether a tap is installed.
    bool hasEventTap() const { return hasEventTap_; }
    // Disables and drops the tap (before setupEventTap is called again after setup).
    void dropEventTap();

    // The tap's handler: decides one event and carries out its effects.
    TapDecision handle(const TapEvent& event);
    // One verb of the control command, decided as the keys' events are.
    void control(HotkeyVerb verb);

    // The chosen combinations; the tap is told which one it takes from the applications.
    void setBindings(const HotkeyBindings& bindings);
    const HotkeyBindings& bindings() const { return machine_.bindings(); }
    void setToggleMode(bool on) { machine_.setToggleMode(on); }

    bool isHotkeyDown() const { return machine_.isHotkeyDown(); }
    bool toggleFired() const { return machine_.toggleFired(); }
    bool isDebouncePending() const { return debounceWork_.isScheduled(); }

  private:
    void apply(const HotkeyStateMachine::Step& step);
    void deliver(const std::function<void()>& callback);

    EventTapPort& tap_;
    AccessibilityPort& accessibility_;
    MainQueue& mainQueue_;
    Callbacks callbacks_;
    HotkeyStateMachine machine_;
    bool hasEventTap_ = false;
    Timer debounceWork_;  // destroyed with the manager, so a due press never outlives it
    Timer timeLimit_;
};

}  // namespace nuvrel
