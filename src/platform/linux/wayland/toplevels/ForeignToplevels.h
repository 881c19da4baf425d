#pragma once
// The compositor's list of toplevel windows through wlr-foreign-toplevel-management, on a
// wayland-client connection of our own: each window's app id, title and whether it has the
// focus. The protocol names no process and no place on the screen. Each question first lets
// the compositor catch up (one round trip), so the answer is current; safe from any thread.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;

namespace nuvrel::sway {

struct Toplevel {
    std::string appId;
    std::string title;
    bool activated = false;
    bool operator==(const Toplevel&) const = default;
};

// The window with the focus; absent when none has it (an empty workspace, our own layer).
std::optional<Toplevel> activatedToplevel(const std::vector<Toplevel>& toplevels);

class ForeignToplevels {
  public:
    // Connects to $WAYLAND_DISPLAY (a socket of this user in the private runtime folder).
    // Throws std::runtime_error when there is no such compositor or it lacks the protocol.
    static std::unique_ptr<ForeignToplevels> connect();
    ~ForeignToplevels();
    ForeignToplevels(const ForeignToplevels&) = delete;
    ForeignToplevels& operator=(const ForeignToplevels&) = delete;

    // The toplevels as the compositor has them now, in the order it announced them; absent
    // when the compositor does not answer.
    std::optional<std::vector<Toplevel>> toplevels();

    struct State;  // filled by the listeners

  private:
    explicit ForeignToplevels(wl_display* display);

    std::mutex mutex_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<State> state_;
};

}  // namespace nuvrel::sway
