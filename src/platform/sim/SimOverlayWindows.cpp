#include "platform/sim/SimOverlayWindows.h"

#include <algorithm>

namespace nuvrel {

SimOverlayWindows::SimOverlayWindows(const Clock& clock) : clock_(clock), start_(clock.now()) {}

void SimOverlayWindows::record(Op op, std::optional<Rect> frame) {
    calls_.push_back({toSeconds(clock_.now() - start_), op, frame});
}

void SimOverlayWindows::createOverlay(const Rect& frame) {
    record(Op::createOverlay, frame);
    overlayCreated_ = true;
    overlayFrame_ = frame;
}

void SimOverlayWindows::setOverlayFrame(const Rect& frame) {
    record(Op::setOverlayFrame, frame);
    overlayFrame_ = frame;
}

void SimOverlayWindows::orderOverlayFront() {
    record(Op::orderOverlayFront);
    overlayOnScreen_ = overlayCreated_;
}

void SimOverlayWindows::orderOverlayOut() {
    record(Op::orderOverlayOut);
    overlayOnScreen_ = false;
}

void SimOverlayWindows::showFeedbackWindow(const Rect& frame,
                                           std::function<void(const std::string&)> onTap) {
    record(Op::showFeedbackWindow, frame);
    feedbackFrame_ = frame;
    onTap_ = std::move(onTap);
}

void SimOverlayWindows::closeFeedbackWindow() {
    record(Op::closeFeedbackWindow);
    feedbackFrame_.reset();
    onTap_ = nullptr;
}

bool SimOverlayWindows::tapFeedback(const std::string& value) {
    if (!feedbackFrame_ || !onTap_) return false;
    // The handler may close this window (and drop the handler) while it runs.
    auto onTap = onTap_;
    onTap(value);
    return true;
}

std::size_t SimOverlayWindows::count(Op op) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

std::optional<SimOverlayWindows::Call> SimOverlayWindows::last(Op op) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->op == op) return *it;
    }
    return std::nullopt;
}

const char* SimOverlayWindows::name(Op op) {
    switch (op) {
        case Op::createOverlay:
            return "createOverlay";
        case Op::setOverlayFrame:
            return "setOverlayFrame";
        case Op::orderOverlayFront:
            return "orderOverlayFront";
        case Op::orderOverlayOut:
            return "orderOverlayOut";
        case Op::showFeedbackWindow:
            return "showFeedbackWindow";
        case Op::closeFeedbackWindow:
            return "closeFeedbackWindow";
    }
    return "";
}

}  // namespace nuvrel
