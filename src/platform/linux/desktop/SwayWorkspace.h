#pragma once
// WorkspacePort on sway: the frontmost application owns the focused window of sway's tree,
// identified by its pid and Wayland app id (or X11 class for XWayland) through the same
// .desktop lookup as on X11; switches come as sway's window focus events.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/QueuedNotifier.h"
#include "platform/WorkspacePort.h"
#include "platform/linux/atspi/AtspiSnapshot.h"
#include "platform/linux/wayland/SwayIpc.h"
#include "platform/linux/x11/AppIdentity.h"

namespace nuvrel::sway {

// The focused window of the layout; absent when the focus is on an empty workspace.
std::optional<SwayWindow> focusedWindow(const SwayLayout& layout);

// What resolveIdentity reads for a sway window: a native window's app id is its application
// id by convention, an XWayland window's "app id" is its X11 class.
x11::WindowFacts windowFacts(const SwayWindow& window);

class SwayWorkspace final : public WorkspacePort {
  public:
    // The socket path must have passed checkedSocketPath().
    explicit SwayWorkspace(std::string socketPath);
    ~SwayWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    bool openURL(const std::string& url) override;
    // sway's window events on a connection and thread of their own, started on first use;
    // reported when the focused window's owner changes.
    Subscription observeApplicationActivated(MainQueue& queue,
                                             std::function<void()> handler) override;

    // The focused window, for modality and the window's title.
    std::optional<atspi::ActiveWindowHints> activeWindowHints();
    // sway's tree now; absent when sway does not answer.
    std::optional<SwayLayout> layout();

  private:
    RunningApplication applicationOfLocked(const SwayWindow& window);
    void windowEvent(const std::string& payload);

    SwayIpc ipc_;
    std::mutex mutex_;
    std::optional<x11::DesktopIndex> index_;
    std::chrono::steady_clock::time_point indexRead_{};
    std::map<std::pair<std::int64_t, std::string>, x11::AppIdentity> identities_;
    QueuedNotifier activated_;
    std::unique_ptr<SwayEvents> events_;
    std::atomic<std::int64_t> focusedPid_{0};
    std::atomic<bool> readFailureNoted_{false};
};

}  // namespace nuvrel::sway
