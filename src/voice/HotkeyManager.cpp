#include "voice/HotkeyManager.h"

#include "core/Log.h"

namespace nuvrel {

HotkeyManager::HotkeyManager(EventTapPort& tap, AccessibilityPort& accessibility,
                             MainQueue& mainQueue, Callbacks callbacks)
    : tap_(tap),
      accessibility_(accessibility),
      mainQueue_(mainQueue),
      callbacks_(std::move(callbacks)) {
    setupEventTap();
}

HotkeyManager::~HotkeyManager() {
    debounceWork_.cancel();
    timeLimit_.cancel();
    dropEventTap();
}

void HotkeyManager::setupEventTap() {
    if (!accessibility_.isProcessTrusted()) {
        nvLog(LogLevel::info, LogCategory::hotkey,
              "Skipping event tap \u2014 Accessibility not granted yet");
        return;
    }
    if (!tap_.install([this](const TapEvent& event) { return handle(event); })) {
        nvLog(LogLevel::warning, LogCategory::hotkey,
              "Failed to create event tap \u2014 check Accessibility permissions");
        return;
    }
    hasEventTap_ = true;
    tap_.setWatchedChords(
        {machine_.bindings().talk.modifiers, machine_.bindings().companion.modifiers});
    const HotkeyCombo& act = machine_.bindings().act;
    tap_.setSwallowedCombo(act.modifiers, act.key.value_or(HotkeyStateMachine::keyCodeA));
    tap_.setEnabled(true);
}

void HotkeyManager::setBindings(const HotkeyBindings& bindings) {
    machine_.setBindings(bindings);
    if (hasEventTap_) {
        tap_.setWatchedChords({bindings.talk.modifiers, bindings.companion.modifiers});
        tap_.setSwallowedCombo(bindings.act.modifiers,
                               bindings.act.key.value_or(HotkeyStateMachine::keyCodeA));
    }
}

void HotkeyManager::control(HotkeyVerb verb) {
    apply(machine_.control(verb));
}

void HotkeyManager::dropEventTap() {
    if (!hasEventTap_) return;
    tap_.setEnabled(false);
    tap_.uninstall();
    hasEventTap_ = false;
}

TapDecision HotkeyManager::handle(const TapEvent& event) {
    const auto step = machine_.handle(event);
    apply(step);
    return step.decision;
}

void HotkeyManager::apply(const HotkeyStateMachine::Step& step) {
    using Effect = HotkeyStateMachine::Effect;
    for (const Effect effect : step.effects) {
        switch (effect) {
            case Effect::reenableTap:
                if (hasEventTap_) tap_.setEnabled(true);
                break;
            case Effect::cancelDebounce:
                debounceWork_.cancel();
                break;
            case Effect::scheduleDebounce:
                // The timer is owned by this manager and cancelled with it, so `this` is
                // alive whenever the work runs.
                debounceWork_ = mainQueue_.postAfter(fromSeconds(debounceSeconds), [this] {
                    debounceWork_.release();
                    apply(machine_.debounceElapsed());
                });
                break;
            case Effect::scheduleTimeLimit:
                timeLimit_ = mainQueue_.postAfter(fromSeconds(listenTimeLimitSeconds), [this] {
                    timeLimit_.release();
                    apply(machine_.timeLimitElapsed());
                });
                break;
            case Effect::cancelTimeLimit:
                timeLimit_.cancel();
                break;
            case Effect::timeLimit:
                deliver(callbacks_.onTimeLimit);
                break;
            case Effect::press:
                // Already running as main-queue work of its own (the debounce), so the press
                // is delivered here directly.
                if (callbacks_.onPress) callbacks_.onPress();
                break;
            case Effect::release:
                deliver(callbacks_.onRelease);
                break;
            case Effect::cancel:
                deliver(callbacks_.onCancel);
                break;
            case Effect::toggle:
                deliver(callbacks_.onToggle);
                break;
            case Effect::actToggle:
                deliver(callbacks_.onActToggle);
                break;
        }
    }
}

void HotkeyManager::deliver(const std::function<void()>& callback) {
    // Never run the orchestrator inside the tap's callback: a slow tap gets disabled.
    if (callback) mainQueue_.post(callback);
}

}  // namespace nuvrel
