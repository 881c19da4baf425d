#pragma once
// The overlay's windows on Qt Widgets (OverlayWindowPort), and the link that draws the overlay
// and companion models' published values into them.

#include <memory>
#include <vector>

#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "platform/OverlayWindowPort.h"
#include "platform/WindowStackingPort.h"
#include "ui/qt/OverlayAnimator.h"
#include "ui/qt/OverlayImages.h"

namespace nuvrel {
class OverlayManager;
class WindowSystemPort;
}  // namespace nuvrel

namespace nuvrel::qt {

class OverlayWidget;
class FeedbackWindow;

class QtOverlayWindows final : public OverlayWindowPort {
  public:
    // Needs a running QApplication; `queue` runs the animation ticks. `stacking` (which must
    // outlive the windows) tells whether a compositor runs and which windows restack.
    QtOverlayWindows(MainQueue& queue, std::shared_ptr<const OverlayImages> images,
                     WindowStackingPort& stacking);
    ~QtOverlayWindows() override;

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

    OverlayWidget* overlayWidget() const { return overlay_.get(); }
    FeedbackWindow* feedbackWindow() const { return feedback_.get(); }

  private:
    void sceneChanged();
    void raiseAbove();
    void setExcluded(unsigned long window, bool excluded);

    MainQueue& queue_;
    std::shared_ptr<const OverlayImages> images_;
    std::unique_ptr<OverlayWidget> overlay_;
    std::unique_ptr<FeedbackWindow> feedback_;
    WindowStackingPort& stacking_;
    Subscription restacking_;
    OverlayAnimator animator_;
    OverlayManager* manager_ = nullptr;
    WindowSystemPort* captures_ = nullptr;
    std::vector<Subscription> subscriptions_;
    bool raisePending_ = false;
};

}  // namespace nuvrel::qt
