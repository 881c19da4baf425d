#pragma once
// WorkspacePort on X11: the frontmost application is the owner (_NET_WM_PID) of the window
// manager's _NET_ACTIVE_WINDOW; identities come from the window and its .desktop file.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "platform/QueuedNotifier.h"
#include "platform/WorkspacePort.h"
#include "platform/linux/x11/AppIdentity.h"
#include "platform/linux/x11/RootWatcher.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

// What the window manager says about the active window, for modality.
struct ActiveWindowState {
    std::int64_t pid = 0;
    bool modal = false;   // _NET_WM_STATE_MODAL
    bool dialog = false;  // _NET_WM_WINDOW_TYPE_DIALOG
    std::optional<std::string> title;
};

class X11Workspace final : public WorkspacePort {
  public:
    static std::unique_ptr<X11Workspace> open(std::string& error);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    bool openURL(const std::string& url) override;
    // _NET_ACTIVE_WINDOW changes on a connection and thread of their own, started on first use;
    // reported when the active window's owner changes.
    Subscription observeApplicationActivated(MainQueue& queue,
                                             std::function<void()> handler) override;

    std::optional<ActiveWindowState> activeWindowState();

  private:
    explicit X11Workspace(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}
    RunningApplication applicationOfLocked(Window w, std::int64_t pid);
    const DesktopIndex& indexLocked();

    std::mutex mutex_;
    std::unique_ptr<XConnection> x_;
    std::optional<DesktopIndex> index_;
    std::chrono::steady_clock::time_point indexRead_{};
    std::map<std::pair<std::int64_t, std::string>, AppIdentity> identities_;
    QueuedNotifier activated_;
    std::unique_ptr<RootWatcher> watcher_;
};

// Opens `url` with xdg-open when isOpenableURL allows it; false otherwise or when it cannot
// start. Every desktop's workspace opens links this way.
bool openWithDesktopOpener(const std::string& url);

// What the process `pid` says about itself (its program, argv[0], Flatpak id), for
// resolveIdentity.
void readProcessFacts(std::int64_t pid, WindowFacts& facts);

// Whether `url` may be handed to the desktop's opener: a scheme, no control characters, and
// nothing an opener could read as an option.
bool isOpenableURL(const std::string& url);

// The contents of a small regular file, "" for a link, anything not a regular file, or a file
// over `limit` bytes. Never blocks on a FIFO.
std::string readSmallFile(const std::string& path, std::size_t limit = 64 * 1024);

}  // namespace nuvrel::x11
