#pragma once
// The simulated keyboard watch: the test presses and releases modifiers and keys, the tap's
// handler sees them as the real tap would (on the calling thread, which plays the main
// thread), and the test reads back how the program installed and enabled the tap.

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/EventTapPort.h"

namespace nuvrel {

class SimEventTap final : public EventTapPort {
  public:
    bool install(Handler handler) override;
    void setEnabled(bool enabled) override;
    void uninstall() override;
    void setSwallowedCombo(std::uint64_t modifiers, std::uint16_t keyCode) override;
    void setWatchedChords(const std::vector<std::uint64_t>& chords) override;

    // Script: the next installs fail (no tap can be created) while set.
    void setInstallFails(bool fails);

    // Input. Each returns the handler's decision; with no enabled tap the event passes.
    // Presses and releases of modifier bits (EventFlags) send flags-changed events carrying
    // the new set of held modifiers.
    TapDecision pressModifiers(std::uint64_t flags);
    TapDecision releaseModifiers(std::uint64_t flags);
    // A key-down with the modifiers currently held.
    TapDecision keyDown(std::uint16_t keyCode);
    // Any event as given (does not change the held modifiers).
    TapDecision deliver(const TapEvent& event);
    // The system turns the tap off and tells the handler (which still receives this one).
    TapDecision disableByTimeout();
    TapDecision disableByUserInput();

    std::uint64_t heldFlags() const;

    // Records.
    bool isInstalled() const;
    bool isEnabled() const;
    int installCount() const;  // successful installs
    int uninstallCount() const;
    std::vector<bool> enableCalls() const;  // every setEnabled argument, in order
    // The combination the program last said the tap takes: modifiers and key code.
    std::optional<std::pair<std::uint64_t, std::uint16_t>> swallowedCombo() const;
    // The chords the program last said it acts on.
    std::vector<std::uint64_t> watchedChords() const;
    // Events the handler swallowed.
    std::vector<TapEvent> swallowed() const;

  private:
    TapDecision send(const TapEvent& event, bool evenWhenDisabled);
    TapDecision systemDisable(std::uint32_t type);

    mutable std::mutex mutex_;
    std::optional<Handler> handler_;
    bool enabled_ = false;
    bool installFails_ = false;
    std::uint64_t held_ = 0;
    int installs_ = 0;
    int uninstalls_ = 0;
    std::vector<bool> enableCalls_;
    std::vector<TapEvent> swallowed_;
    std::optional<std::pair<std::uint64_t, std::uint16_t>> swallowedCombo_;
    std::vector<std::uint64_t> watchedChords_;
};

}  // namespace nuvrel
