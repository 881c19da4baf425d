#include "ui/panel/HotkeyChoice.h"
#include "core/UserTexts.h"

namespace nuvrel {

HotkeyBindings HotkeyChoice::current() const {
    return HotkeyCombos::fromStored(settings_.talkHotkey(), settings_.companionHotkey(),
                                    settings_.actHotkey());
}

std::string HotkeyChoice::shown(HotkeyRole role) const {
    return HotkeyCombos::format(current().of(role));
}

const char* HotkeyChoice::title(HotkeyRole role) {
    switch (role) {
        case HotkeyRole::talk:
            return texts::talkKey;
        case HotkeyRole::companion:
            return texts::companionKey;
        case HotkeyRole::act:
            return texts::actMode;
    }
    return "";
}

std::optional<std::string> HotkeyChoice::choose(HotkeyRole role, const HotkeyCombo& combo) {
    if (auto refusal = HotkeyCombos::refusal(current(), role, combo)) return refusal;
    const std::string text = HotkeyCombos::format(combo);
    switch (role) {
        case HotkeyRole::talk:
            settings_.setTalkHotkey(text);
            break;
        case HotkeyRole::companion:
            settings_.setCompanionHotkey(text);
            break;
        case HotkeyRole::act:
            settings_.setActHotkey(text);
            break;
    }
    return std::nullopt;
}

void HotkeyChoice::resetToDefaults() {
    settings_.setTalkHotkey("");
    settings_.setCompanionHotkey("");
    settings_.setActHotkey("");
}

}  // namespace nuvrel

namespace nuvrel {

std::optional<HotkeyCombo> HotkeyRecorder::keyDown(std::uint64_t held,
                                                   std::optional<std::uint16_t> key) {
    held &= HotkeyCombos::kModifierBits;
    widest_ |= held;
    // An ordinary key ends the recording in every role; the rules then say whether a chord
    // may have one.
    if (key) return HotkeyCombo{held, key};
    return std::nullopt;
}

std::optional<HotkeyCombo> HotkeyRecorder::keyUp(std::uint64_t held) {
    if (role_ == HotkeyRole::act) return std::nullopt;
    if ((held & HotkeyCombos::kModifierBits) != 0 || widest_ == 0) return std::nullopt;
    const HotkeyCombo combo{widest_, std::nullopt};
    widest_ = 0;
    return combo;
}

}  // namespace nuvrel
