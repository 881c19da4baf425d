#pragma once
// WindowSystemPort over Xlib: the client stacking order, client bounds in root coordinates,
// titles and owner pids, root-window pixels through one reused MIT-SHM segment, monitors from
// XRandR; screens and the pointer in root coordinates, which are the port's global ones.
//
// Our own windows stay out of captures while the server is grabbed (no other client sees the
// gap or changes them meanwhile): override-redirect ones are unmapped for the grab and mapped
// again; managed ones (the panel) keep their mapping, which the window manager owns, and their
// top-level window takes an empty shape for the grab instead. The server keeps the contents of
// every top-level window off screen (automatic Composite redirection of the root's children,
// from the first exclusion on), so what lay below shows at once, without waiting for the
// applications below to repaint.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/QueuedNotifier.h"
#include "platform/WindowSystemPort.h"
#include "platform/linux/x11/RootWatcher.h"
#include "platform/linux/x11/ScreenLayout.h"
#include "platform/linux/x11/ShmGrabber.h"
#include "platform/linux/x11/XConnection.h"

namespace nuvrel::x11 {

class X11WindowSystem final : public WindowSystemPort {
  public:
    // Null with `error` set when the display cannot be opened.
    static std::unique_ptr<X11WindowSystem> open(std::string& error);
    ~X11WindowSystem() override;

    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    // The mapped windows of `pid` the window manager does not manage (menus, popovers,
    // tooltips), in root coordinates, front to back.
    std::vector<WindowInfo> popupWindows(std::int64_t pid);
    ImageRef windowImage(std::uint32_t windowId, const Rect& bounds) override;
    ImageRef mainDisplayImage() override;
    std::optional<Size> mainDisplaySize() override;
    std::optional<double> primaryScreenScale() override;
    std::vector<ScreenInfo> screens() override;
    Point pointerLocation() override;
    bool screenCaptureAllowed() override { return true; }
    // XRandR notifications on a connection and thread of their own, started on first use.
    Subscription observeScreenParametersChanged(MainQueue& queue,
                                                std::function<void()> handler) override;
    void excludeFromCaptures(std::uint32_t windowId, bool excluded) override;

  private:
    explicit X11WindowSystem(std::unique_ptr<XConnection> x);
    // Monitors in root coordinates, primary first; re-read at most every second.
    std::vector<MonitorRect> monitorsLocked();
    Rect primaryLocked();
    double scaleLocked();
    ImageRef grabLocked(const Rect& area);
    ImageRef grabAsideLocked(int x, int y, int width, int height);
    void keepContentsLocked();

    std::mutex mutex_;
    std::unique_ptr<XConnection> x_;
    ShmGrabber grabber_;
    std::vector<MonitorRect> monitors_;
    std::chrono::steady_clock::time_point monitorsRead_{};
    QueuedNotifier screensChanged_;
    std::unique_ptr<RootWatcher> watcher_;
    std::vector<unsigned long> excluded_;
    bool contentsKept_ = false;
    bool shapeAvailable_ = false;
};

}  // namespace nuvrel::x11
