#pragma once
// The overlay's windows in the simulator: nothing is drawn; the feedback window's showing and
// closing are reported at the result point it belongs to, and the scenario can tap its buttons.

#include <functional>
#include <optional>
#include <string>

#include "app/simulate/ScenarioOutput.h"
#include "platform/OverlayWindowPort.h"

namespace nuvrel {

class ScenarioOverlayWindows final : public OverlayWindowPort {
  public:
    explicit ScenarioOverlayWindows(ScenarioOutput& output) : output_(output) {}

    void createOverlay(const Rect&) override {}
    void setOverlayFrame(const Rect&) override {}
    void orderOverlayFront() override {}
    void orderOverlayOut() override {}
    void showFeedbackWindow(const Rect& frame,
                            std::function<void(const std::string&)> onTap) override;
    void closeFeedbackWindow() override;

    // The result point (overlay view coordinates) the next feedback window belongs to.
    void setResultPoint(Point viewPoint) { resultPoint_ = viewPoint; }
    // Taps a button as the user would; false without a window.
    bool tap(const std::string& value);

  private:
    ScenarioOutput& output_;
    std::optional<Point> resultPoint_;
    std::function<void(const std::string&)> onTap_;
    bool shown_ = false;
};

}  // namespace nuvrel
