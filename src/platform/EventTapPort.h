#pragma once
// A session-wide watch on the keyboard, delivering key-down and flags-changed events in the
// ports' terms (event types, flag bits from EventPosterPort.h, ANSI virtual key codes).

#include <cstdint>
#include <functional>
#include <vector>

namespace nuvrel {

struct TapEvent {
    static constexpr std::uint32_t keyDown = 10;
    static constexpr std::uint32_t flagsChanged = 12;
    static constexpr std::uint32_t tapDisabledByTimeout = 0xFFFFFFFE;
    static constexpr std::uint32_t tapDisabledByUserInput = 0xFFFFFFFF;

    std::uint32_t type = 0;
    std::uint64_t flags = 0;
    std::uint16_t keyCode = 0;
};

enum class TapDecision { pass, swallow };

class EventTapPort {
  public:
    virtual ~EventTapPort() = default;
    using Handler = std::function<TapDecision(const TapEvent&)>;
    // Installs the tap; `handler` runs on the main thread for every event. False when the tap
    // cannot be created. A second install replaces the first.
    virtual bool install(Handler handler) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void uninstall() = 0;
    // The one combination the tap takes from the focused application (the act-mode key):
    // `modifiers` (EventFlags bits, Shift also taken along) held with the key `keyCode`. A tap
    // that cannot take keys away from applications only reports it.
    virtual void setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) {
        (void)modifiers;
        (void)keyCode;
    }
    // The modifier chords the handler acts on (EventFlags masks: talk, companion). A tap that
    // reports every change of the held modifiers needs no list; one that sees only the
    // combinations it asks for reports these.
    virtual void setWatchedChords(const std::vector<std::uint64_t>& chords) { (void)chords; }
};

}  // namespace nuvrel
