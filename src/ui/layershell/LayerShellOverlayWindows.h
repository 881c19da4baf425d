#pragma once
// The overlay's windows on wlroots compositors (OverlayWindowPort): the overlay is a layer
// surface on the overlay layer covering one output, with an empty input region so every click
// reaches the applications below; the feedback window is a small one taking clicks only on its
// buttons. Both are drawn by the same QPainter renderer as on X11, into shared memory, on a
// Wayland connection of their own that the Qt event loop watches. Captures close their
// curtain (captureCurtain()) to see what lies below them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "platform/OverlayWindowPort.h"
#include "platform/linux/wayland/layershell/LayerShell.h"
#include "ui/layershell/OverlayCurtain.h"
#include "ui/qt/OverlayAnimator.h"
#include "ui/qt/OverlayImages.h"
#include "ui/qt/OverlayPainter.h"

class QSocketNotifier;

namespace nuvrel {
class OverlayManager;
class WindowSystemPort;
}  // namespace nuvrel

namespace nuvrel::qt {

class LayerShellOverlayWindows final : public OverlayWindowPort {
  public:
    // Needs a running QGuiApplication (fonts) on the main thread of `queue`. Null, with
    // `error` set, when the session's compositor offers no layer shell.
    static std::unique_ptr<LayerShellOverlayWindows> open(
        MainQueue& queue, std::shared_ptr<const OverlayImages> images, std::string& error);
    ~LayerShellOverlayWindows() override;

    void createOverlay(const Rect& frame) override;
    void setOverlayFrame(const Rect& frame) override;
    void orderOverlayFront() override;
    void orderOverlayOut() override;
    void showFeedbackWindow(const Rect& frame,
                            std::function<void(const std::string&)> onTap) override;
    void closeFeedbackWindow() override;

    // Draws `manager` and its companion from now on (the manager must outlive the binding).
    void bind(OverlayManager& manager);
    // Keeps the overlay and the feedback window out of `captures`' images from now on (the
    // port must outlive these windows).
    void excludeFromCaptures(WindowSystemPort& captures);
    std::shared_ptr<CaptureCurtain> captureCurtain() const { return curtain_; }

    // What is on screen: the surfaces' outputs' names, empty when none is shown.
    std::string overlayOutput() const;
    bool feedbackShown() const { return feedback_ != nullptr; }

  private:
    LayerShellOverlayWindows(MainQueue& queue, std::shared_ptr<const OverlayImages> images,
                             std::unique_ptr<sway::LayerShellConnection> connection);
    void dispatch();
    void sceneChanged();
    void showOverlaySurface();
    std::optional<sway::LayerOutput> outputHolding(const Rect& frame) const;
    std::vector<sway::PixelRect> drawOverlay(sway::Canvas& canvas);
    std::vector<sway::PixelRect> drawFeedback(sway::Canvas& canvas);
    void clearForCapture(std::function<void()> cleared);
    void redraw();
    // Runs `work` on the main queue unless these windows are gone by then.
    void later(std::function<void()> work);

    MainQueue& queue_;
    std::shared_ptr<const OverlayImages> images_;
    std::unique_ptr<sway::LayerShellConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<OverlayPainter> painter_;  // at the overlay's output's scale
    OverlayAnimator animator_;
    std::shared_ptr<OverlayCurtain> curtain_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // expires with the windows

    std::optional<Rect> overlayFrame_;
    bool orderedFront_ = false;
    std::unique_ptr<sway::LayerSurface> overlay_;
    sway::LayerOutput overlayOutput_;
    std::unique_ptr<sway::LayerSurface> feedback_;
    std::function<void(const std::string&)> onTap_;

    OverlayManager* manager_ = nullptr;
    WindowSystemPort* captures_ = nullptr;
    std::vector<Subscription> subscriptions_;
    bool broken_ = false;
};

}  // namespace nuvrel::qt
