#include "app/simulate/ScenarioOverlayWindows.h"

namespace nuvrel {

void ScenarioOverlayWindows::showFeedbackWindow(const Rect& frame,
                                                std::function<void(const std::string&)> onTap) {
    onTap_ = std::move(onTap);
    shown_ = true;
    output_.emit(
        {{"feedback_buttons", ScenarioOutput::point(resultPoint_.value_or(frame.origin()))}});
}

void ScenarioOverlayWindows::closeFeedbackWindow() {
    if (!shown_) return;
    shown_ = false;
    onTap_ = nullptr;
    output_.emit({{"feedback_buttons", nullptr}});
}

bool ScenarioOverlayWindows::tap(const std::string& value) {
    if (!shown_ || !onTap_) return false;
    // The handler may close the window (and drop itself): call a copy.
    auto handler = onTap_;
    handler(value);
    return true;
}

}  // namespace nuvrel
