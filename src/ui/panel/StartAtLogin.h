#pragma once
// The dashboard's "Start at login" switch. The desktop's autostart entry is the only truth:
// the switch reads it each time it is drawn and writes or removes it when flipped. The entry
// itself is handled by the program (its autostart file); the panel only gets these two calls.

#include <functional>
#include <optional>
#include <string>

namespace nuvrel {

struct AutostartEntry {
    std::function<bool()> isEnabled;
    // Writes or removes the entry; false with `error` set when that failed.
    std::function<bool(bool enabled, std::string& error)> setEnabled;
};

class StartAtLoginSwitch {
  public:
    explicit StartAtLoginSwitch(AutostartEntry entry) : entry_(std::move(entry)) {}

    // Whether the program can manage the entry at all (both calls given).
    bool isAvailable() const { return entry_.isEnabled && entry_.setEnabled; }
    bool isOn() const { return isAvailable() && entry_.isEnabled(); }
    // Asks for the other state; a failure leaves the entry as it was and sets error().
    void flip();
    const std::optional<std::string>& error() const { return error_; }

  private:
    AutostartEntry entry_;
    std::optional<std::string> error_;
};

}  // namespace nuvrel
