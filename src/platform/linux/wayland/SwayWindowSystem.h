#pragma once
// Windows and screens on sway, read over its IPC socket. All coordinates are sway's layout
// coordinates: global, top-left, y down, logical pixels.
//
// Wayland gives no program the pointer's position outside its own surfaces, and sway's IPC does
// not report it either: pointerLocation() answers the middle of the focused screen, where a
// person's attention most likely is, so whatever starts "at the pointer" starts on the right
// screen. Images come from the capture it is given (screencopy/ has the wlroots one), in the
// output's pixels; without one the image calls answer null, as for any failed capture, and say
// so once in the log.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/QueuedNotifier.h"
#include "platform/WindowSystemPort.h"
#include "platform/linux/wayland/CurtainedCapture.h"
#include "platform/linux/wayland/SwayIpc.h"

namespace nuvrel::sway {

// Pure conversions from sway's replies to the port's records.
std::vector<WindowInfo> windowInfos(const std::vector<SwayWindow>& windows);
std::vector<ScreenInfo> screenInfos(const std::vector<SwayScreen>& screens);
// The middle of the focused screen, else of the first; the origin without screens.
Point pointerStandIn(const std::vector<SwayScreen>& screens);
// Whether the screens differ in more than which one has the focus (workspace events also come
// for switching workspaces and moving the focus).
bool screensChanged(const std::optional<std::vector<SwayScreen>>& before,
                    const std::vector<SwayScreen>& now);

class SwayWindowSystem : public WindowSystemPort {
  public:
    // The socket path must have passed checkedSocketPath().
    explicit SwayWindowSystem(std::string socketPath,
                              std::unique_ptr<LayoutCapture> capture = nullptr);
    ~SwayWindowSystem() override;

    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    ImageRef windowImage(std::uint32_t windowId, const Rect& bounds) override;
    ImageRef mainDisplayImage() override;
    std::optional<Size> mainDisplaySize() override;
    std::optional<double> primaryScreenScale() override;
    std::vector<ScreenInfo> screens() override;
    Point pointerLocation() override;
    bool screenCaptureAllowed() override;
    [[nodiscard]] Subscription observeScreenParametersChanged(
        MainQueue& queue, std::function<void()> handler) override;
    void setCaptureCurtain(std::shared_ptr<CaptureCurtain> curtain) override;

  private:
    std::optional<SwayLayout> readLayout();
    std::optional<std::vector<SwayScreen>> readScreens();
    void layoutEvent();

    ImageRef captureRegion(const std::optional<Rect>& region);

    SwayIpc ipc_;
    CurtainedCapture capture_;
    std::atomic<bool> readFailureNoted_{false};
    std::mutex mutex_;  // guards events_ and known_
    std::unique_ptr<SwayEvents> events_;
    std::atomic<bool> eventsClosed_{false};
    std::optional<std::vector<SwayScreen>> known_;
    QueuedNotifier screensChanged_;
};

}  // namespace nuvrel::sway
