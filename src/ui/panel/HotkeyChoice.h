#pragma once
// The panel's key combinations: what each of the three hotkeys is now, a newly recorded one
// checked against the other two and stored, and the toggle-to-talk switch.

#include <optional>
#include <string>

#include "backend/SettingsManager.h"
#include "voice/HotkeyBindings.h"

namespace nuvrel {

class HotkeyChoice {
  public:
    explicit HotkeyChoice(SettingsManager& settings) : settings_(settings) {}

    HotkeyBindings current() const;
    // "Ctrl+Alt" ...
    std::string shown(HotkeyRole role) const;
    static const char* title(HotkeyRole role);

    // Stores `combo` for `role` when the rules allow it; otherwise stores nothing and returns
    // the reason, in a sentence for the panel.
    std::optional<std::string> choose(HotkeyRole role, const HotkeyCombo& combo);
    // Back to Ctrl+Alt, Ctrl+Alt+Super and Alt+A.
    void resetToDefaults();

    bool toggleToTalk() const { return settings_.toggleToTalk(); }
    void flipToggleToTalk() { settings_.setToggleToTalk(!settings_.toggleToTalk()); }

  private:
    SettingsManager& settings_;
};

}  // namespace nuvrel

namespace nuvrel {

// Turns the keys pressed into the panel's field into one combination: for the two chords, the
// widest set of modifiers held before all of them went up; for the act-mode key, the modifiers
// held when the ordinary key went down.
class HotkeyRecorder {
  public:
    explicit HotkeyRecorder(HotkeyRole role) : role_(role) {}
    // A key went down; `held` the modifiers now held (the key itself included), `key` the
    // ordinary key's virtual key code (absent for a modifier key). The combination once
    // recording is complete.
    std::optional<HotkeyCombo> keyDown(std::uint64_t held, std::optional<std::uint16_t> key);
    // A key went up; `held` the modifiers still held.
    std::optional<HotkeyCombo> keyUp(std::uint64_t held);

  private:
    HotkeyRole role_;
    std::uint64_t widest_ = 0;
};

}  // namespace nuvrel
