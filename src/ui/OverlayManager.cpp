#include "ui/OverlayManager.h"

#include <algorithm>

#include "core/Log.h"
#include "core/runtime/WeakCallback.h"
#include "ui/ScreenChoice.h"

namespace nuvrel {

std::shared_ptr<OverlayManager> OverlayManager::create(MainQueue& queue,
                                                       WindowSystemPort& windowSystem,
                                                       WorkspacePort& workspace,
                                                       OverlayWindowPort& windows) {
    auto manager =
        std::make_shared<OverlayManager>(Private{}, queue, windowSystem, workspace, windows);
    manager->init();
    return manager;
}

OverlayManager::OverlayManager(Private, MainQueue& queue, WindowSystemPort& windowSystem,
                               WorkspacePort& workspace, OverlayWindowPort& windows)
    : queue_(queue), windowSystem_(windowSystem), workspace_(workspace), windows_(windows) {}

void OverlayManager::init() {
    companion_ = CursorCompanionManager::create(queue_, windowSystem_);
    setupWindow();
    observeAppSwitch();
    observeScreenChanges();
    auto self = shared_from_this();
    companion_->onScreenChanged = weakCallback(self, [](OverlayManager& m) {
        m.refreshActiveScreen();
        m.orderOverlayFront();
    });
    companion_->onKeepAlive = weakCallback(self, [](OverlayManager& m) { m.orderOverlayFront(); });
}

void OverlayManager::setupWindow() {
    const auto screens = windowSystem_.screens();
    activeFrame_ = activeScreenFrame(screens, windowSystem_.pointerLocation()).value_or(Rect{});
    nvLog(LogLevel::info, LogCategory::overlay,
          "Overlay window: activeFrame=(%.0f,%.0f,%.0f,%.0f) screens=%d", activeFrame_.x,
          activeFrame_.y, activeFrame_.width, activeFrame_.height,
          static_cast<int>(screens.size()));
    windows_.createOverlay(activeFrame_);
    if (companion_->isActive.get()) orderOverlayFront();
}

void OverlayManager::observeAppSwitch() {
    workspaceObserver_ = workspace_.observeApplicationActivated(
        queue_, weakCallback(shared_from_this(), [](OverlayManager& m) { m.handleAppSwitch(); }));
}

void OverlayManager::observeScreenChanges() {
    screenObserver_ = windowSystem_.observeScreenParametersChanged(
        queue_,
        weakCallback(shared_from_this(), [](OverlayManager& m) { m.handleScreenChange(); }));
}

void OverlayManager::refreshActiveScreen() {
    const auto frame = activeScreenFrame(windowSystem_.screens(), windowSystem_.pointerLocation());
    if (!frame || *frame == activeFrame_) return;
    activeFrame_ = *frame;
    windows_.setOverlayFrame(activeFrame_);
    nvLog(LogLevel::info, LogCategory::overlay,
          "Overlay window: re-anchored to active screen frame=(%.0f,%.0f,%.0f,%.0f)",
          activeFrame_.x, activeFrame_.y, activeFrame_.width, activeFrame_.height);
}

void OverlayManager::orderOverlayFront() {
    windows_.orderOverlayFront();
}

void OverlayManager::invalidateDismissTimer() {
    dismissTimer_.cancel();
}

Point OverlayManager::cgScreenToView(Point point) const {
    const auto screens = windowSystem_.screens();
    const double primaryHeight =
        screens.empty() ? activeFrame_.height : screens.front().frame.height;
    return {point.x - activeFrame_.minX(), activeFrame_.maxY() - primaryHeight + point.y};
}

void OverlayManager::settleCompanion(bool returnFromPointing) {
    dismissTimer_.cancel();
    const CompanionState current = companion_->companionState.get();
    if (std::holds_alternative<CompanionStates::Thinking>(current)) {
        companion_->companionState.set(CompanionStates::Following{});
    }
    if (returnFromPointing && std::holds_alternative<CompanionStates::Pointing>(current)) {
        companion_->returnToCursor();
    }
}

void OverlayManager::scheduleDismiss(double seconds) {
    dismissTimer_ =
        queue_.postAfter(fromSeconds(seconds),
                         weakCallback(shared_from_this(), [](OverlayManager& m) { m.hideAll(); }));
}

void OverlayManager::show(OverlayState shown, double seconds) {
    settleCompanion(true);
    streamingText.set("");
    state.set(std::move(shown));
    orderOverlayFront();
    scheduleDismiss(seconds);
}

void OverlayManager::showMessage(const std::string& text) {
    show(OverlayStates::Message{text}, messageSeconds);
}

void OverlayManager::showBriefMessage(const std::string& text) {
    show(OverlayStates::Message{text}, briefMessageSeconds);
}

void OverlayManager::showError(const std::string& text) {
    show(OverlayStates::Error{text}, errorSeconds);
}

void OverlayManager::showResultFeedback(Point viewPoint, bool hasMoreSteps, bool showFeedback) {
    settleCompanion(false);
    streamingText.set("");
    // The result's caption travels with the companion as its pointing caption.
    state.set(OverlayStates::Hidden{});
    captionOffset.set({viewPoint.x + 46 + 230 < activeFrame_.width ? 46.0 : -236.0,
                       viewPoint.y + 16 + 50 < activeFrame_.height ? 16.0 : -56.0});
    if (showFeedback) showFeedbackButtons(viewPoint);
    scheduleDismiss(hasMoreSteps ? resultWithMoreStepsSeconds : resultSeconds);
}

void OverlayManager::showFeedbackButtons(Point near) {
    closeFeedbackWindow();
    const auto screens = windowSystem_.screens();
    if (screens.empty()) return;
    // The buttons stay on the screen that shows the result (the overlay's), so that with
    // several displays they never land on another display than the caption.
    const Rect s =
        activeFrame_.width > 0 && activeFrame_.height > 0 ? activeFrame_ : screens.front().frame;
    const double baseX = activeFrame_.minX() + near.x;
    const double baseY = activeFrame_.maxY() - near.y;
    const Point offset = captionOffset.get();
    const double x = offset.x < 0
                         ? std::max(s.minX(), baseX + offset.x + 70)
                         : std::min(s.maxX() - feedbackWindowSize.width, baseX + offset.x + 6);
    const double y = offset.y < 0 ? baseY + 40 : std::max(s.minY(), baseY - 160);
    windows_.showFeedbackWindow(
        {x, y, feedbackWindowSize.width, feedbackWindowSize.height},
        weakCallback(shared_from_this(), [](OverlayManager& m, const std::string& value) {
            if (m.onFeedback) m.onFeedback(value);
            m.closeFeedbackWindow();
            m.showBriefMessage(feedbackThanks);
        }));
    feedbackWindowShown_ = true;
}

void OverlayManager::closeFeedbackWindow() {
    if (!feedbackWindowShown_) return;
    feedbackWindowShown_ = false;
    windows_.closeFeedbackWindow();
}

void OverlayManager::hideAll() {
    settleCompanion(true);
    closeFeedbackWindow();
    if (onDismiss) onDismiss();
    const bool wasHidden = std::holds_alternative<OverlayStates::Hidden>(state.get());
    const bool companionActive = companion_->isActive.get();
    state.set(OverlayStates::Hidden{});
    if (wasHidden || companionActive) return;
    // Let a show that follows within a moment keep the window on screen.
    queue_
        .postAfter(
            fromSeconds(orderOutDelaySeconds),
            weakCallback(shared_from_this(),
                         [](OverlayManager& m) {
                             if (std::holds_alternative<OverlayStates::Hidden>(m.state.get()) &&
                                 !m.companion_->isActive.get()) {
                                 m.windows_.orderOverlayOut();
                             }
                         }))
        .release();
}

void OverlayManager::handleScreenChange() {
    refreshActiveScreen();
    if (companion_->isActive.get()) orderOverlayFront();
}

void OverlayManager::handleAppSwitch() {
    if (std::holds_alternative<CompanionStates::Pointing>(companion_->companionState.get())) {
        // The answer belonged to the application the user just left.
        dismissTimer_.cancel();
        companion_->returnToCursor();
        closeFeedbackWindow();
        state.set(OverlayStates::Hidden{});
    }
    if (!companion_->isActive.get()) return;
    refreshActiveScreen();
    orderOverlayFront();
    // Some window managers stack the newly activated window after telling us; raise again.
    queue_
        .postAfter(fromSeconds(secondRaiseDelaySeconds),
                   weakCallback(shared_from_this(),
                                [](OverlayManager& m) {
                                    if (m.companion_->isActive.get()) m.orderOverlayFront();
                                }))
        .release();
}

}  // namespace nuvrel
