// The orchestrator's construction, its collaborators, the overlay's callbacks (dismissal and
// explicit feedback) and the companion setting.

#include "app/Orchestrator.h"

#include "core/Log.h"
#include "core/runtime/WeakCallback.h"
#include "reasoning/MappingStore.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

std::shared_ptr<Orchestrator> Orchestrator::create(Services services, Probe probe) {
    return std::make_shared<Orchestrator>(Private{}, std::move(services), std::move(probe));
}

Orchestrator::Orchestrator(Private, Services services, Probe probe)
    : services_(std::move(services)),
      probe_(std::move(probe)),
      clock_(services_.mainQueue.clock()),
      sessionManager_(clock_) {}

Orchestrator::~Orchestrator() {
    currentTask_.cancel();
    workflowAutoAdvanceTask_.cancel();
    actLoopTask_.cancel();
}

void Orchestrator::start() {
    auto& overlay = *services_.overlayManager;
    overlay.onDismiss =
        weakCallback(shared_from_this(), [](Orchestrator& self) { self.onDismiss(); });
    overlay.onFeedback = weakCallback(
        shared_from_this(),
        [](Orchestrator& self, const std::string& feedback) { self.onFeedback(feedback); });
    // Only the companion switch matters here; equal values in a row are ignored.
    companionSubscription_ = services_.settings->observe(
        weakCallback(shared_from_this(), [](Orchestrator& self, SettingsManager::Setting which) {
            if (which != SettingsManager::Setting::companionEnabled) return;
            self.applyCompanionSetting(self.services_.settings->companionEnabled());
        }));
    applyCompanionSetting(services_.settings->companionEnabled());
}

void Orchestrator::shutdown() {
    companionSubscription_.reset();
    audioPowerSubscription_.reset();
    companionOffTimer_.cancel();
    currentTask_.cancel();
    workflowAutoAdvanceTask_.cancel();
    actLoopTask_.cancel();
    if (audioCapture_) {
        audioCapture_->stopRecording();
        audioCapture_.reset();
    }
    dropSpeechStream();
    isRecording_ = false;
    auto& overlay = *services_.overlayManager;
    overlay.onDismiss = nullptr;
    overlay.onFeedback = nullptr;
}

ReasoningRouter& Orchestrator::router() {
    std::lock_guard lock(routerMutex_);
    if (!router_) router_ = services_.makeRouter();
    return *router_;
}

std::shared_ptr<MappingStore> Orchestrator::mappingStore() {
    return router().mappingStore();
}

void Orchestrator::onMain(std::function<void(Orchestrator&)> work) {
    services_.mainQueue.post(weakCallback(shared_from_this(), std::move(work)));
}

CursorCompanionManager& Orchestrator::companion() const {
    return services_.overlayManager->companionManager();
}

CompanionState Orchestrator::companionState() const {
    return companion().companionState.get();
}

void Orchestrator::activateCompanionIfNeeded() {
    if (companion().isActive.get()) return;
    companion().toggle();
    services_.overlayManager->refreshActiveScreen();
    services_.overlayManager->orderOverlayFront();
}

void Orchestrator::handleCompanionToggle() {
    services_.settings->setCompanionEnabled(!services_.settings->companionEnabled());
}

void Orchestrator::applyCompanionSetting(bool enabled) {
    if (lastCompanionSetting_ == enabled) return;
    lastCompanionSetting_ = enabled;
    if (enabled) {
        activateCompanionIfNeeded();
    } else if (companion().isActive.get()) {
        companion().toggle();
    }
}

void Orchestrator::onDismiss() {
    if (!companionAutoActivated_) return;
    companionAutoActivated_ = false;
    // Switch off only a companion that is back to trailing the pointer by then.
    companionOffTimer_ = services_.mainQueue.postAfter(
        fromSeconds(companionOffDelaySeconds),
        weakCallback(shared_from_this(), [](Orchestrator& self) {
            auto& companion = self.companion();
            if (companion.isActive.get() && std::holds_alternative<CompanionStates::Following>(
                                                companion.companionState.get())) {
                companion.toggle();
            }
        }));
}

void Orchestrator::recordFeedback(const std::string& feedback) {
    sessionManager_.recordFeedback(feedback);
    if (probe_.onFeedbackRecorded) probe_.onFeedbackRecorded(feedback);
}

void Orchestrator::onFeedback(const std::string& feedback) {
    if (!lastInteractionId_) return;
    nvLog(LogLevel::info, LogCategory::app, "Feedback: %s for interaction %s", feedback.c_str(),
          lastInteractionId_->c_str());
    lastFeedback_ = feedback;
    recordFeedback(feedback);
    services_.supabaseLogger->submitFeedback(*lastInteractionId_, feedback);

    if (!lastResolvedLabel_ || !lastAppId_ || !lastQuery_ || !lastResolvedTier_) return;
    // Only vision answers are learned; only learned answers can be weakened.
    if (feedback == "good" && *lastResolvedTier_ > 1) {
        if (auto store = mappingStore())
            store->saveMapping(*lastAppId_, *lastQuery_, *lastResolvedLabel_, lastResolvedRole_);
    } else if (feedback == "bad" && *lastResolvedTier_ == 0) {
        if (auto store = mappingStore())
            store->downvoteMapping(*lastAppId_, *lastQuery_, *lastResolvedLabel_);
    }
}

}  // namespace nuvrel
