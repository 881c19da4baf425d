#pragma once
// The simulated overlay windows: records every call with the virtual time it came at, keeps
// what a real window system would show (overlay on or off screen and its frame, the feedback
// window's frame), and lets a test tap the feedback buttons.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Clock.h"
#include "platform/OverlayWindowPort.h"

namespace nuvrel {

class SimOverlayWindows final : public OverlayWindowPort {
  public:
    // Times are seconds on `clock` since the recorder was made; `clock` must outlive it.
    explicit SimOverlayWindows(const Clock& clock);

    void createOverlay(const Rect& frame) override;
    void setOverlayFrame(const Rect& frame) override;
    void orderOverlayFront() override;
    void orderOverlayOut() override;
    void showFeedbackWindow(const Rect& frame,
                            std::function<void(const std::string&)> onTap) override;
    void closeFeedbackWindow() override;

    enum class Op {
        createOverlay,
        setOverlayFrame,
        orderOverlayFront,
        orderOverlayOut,
        showFeedbackWindow,
        closeFeedbackWindow
    };
    struct Call {
        double t = 0;  // seconds since the recorder was made
        Op op = Op::createOverlay;
        std::optional<Rect> frame;  // for the calls that take one
    };
    const std::vector<Call>& calls() const { return calls_; }
    std::size_t count(Op op) const;
    // The last call of `op`, if any.
    std::optional<Call> last(Op op) const;
    void clearCalls() { calls_.clear(); }

    bool overlayCreated() const { return overlayCreated_; }
    bool overlayOnScreen() const { return overlayOnScreen_; }
    Rect overlayFrame() const { return overlayFrame_; }
    std::optional<Rect> feedbackFrame() const { return feedbackFrame_; }

    // Taps a feedback button ("good" or "bad") as the user would; false without a window.
    bool tapFeedback(const std::string& value);

    static const char* name(Op op);

  private:
    void record(Op op, std::optional<Rect> frame = std::nullopt);
    const Clock& clock_;
    TimePoint start_;
    std::vector<Call> calls_;
    bool overlayCreated_ = false;
    bool overlayOnScreen_ = false;
    Rect overlayFrame_;
    std::optional<Rect> feedbackFrame_;
    std::function<void(const std::string&)> onTap_;
};

}  // namespace nuvrel
