#pragma once
// The compositor's list of toplevel windows through wlr-foreign-toplevel-management, on a
// wayland-client connection of our own: each window's app id, title and whether it has the
// focus. The protocol names no process and no place on the screen. Each question first lets
// the compositor catch up (one round trip), so the answer is current; safe from any thread.
// Switches of the focused application are reported from a thread of its own once asked for.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

    // Calls `changed` (on the watching thread) whenever the focus moves to another app id. The
    // first call starts the watch; later ones are ignored.
    void watchActivation(std::function<void()> changed);

    struct State;  // filled by the listeners

  private:
    explicit ForeignToplevels(wl_display* display);
    std::optional<std::string> activatedAppIdLocked() const;
    void watch();

    std::mutex mutex_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::unique_ptr<State> state_;
    std::function<void()> changed_;
    std::optional<std::string> lastActivated_;  // guarded by mutex_
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace nuvrel::sway
