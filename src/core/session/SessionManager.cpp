#include "core/session/SessionManager.h"

namespace nuvrel {

SessionManager::SessionManager(const Clock& clock) : clock_(clock) {}

void SessionManager::resetIfStaleLocked() {
    const double limit = isInWorkflow_ ? workflowTimeout : defaultTimeout;
    const bool stale = !lastInteraction_ || toSeconds(clock_.now() - *lastInteraction_) > limit;
    if (stale) {
        entries_.clear();
        activeWorkflow_.reset();
    }
}

void SessionManager::addUserMessage(const std::string& text) {
    std::lock_guard lock(mutex_);
    resetIfStaleLocked();
    SessionEntry entry;
    entry.role = "user";
    entry.query = text;
    entry.timestamp = clock_.now();
    entries_.push_back(entry);
    lastInteraction_ = entry.timestamp;
}

void SessionManager::addAssistantResponse(const ResolvedHighlight& highlight) {
    std::lock_guard lock(mutex_);
    SessionEntry entry;
    entry.role = "assistant";
    entry.resolvedElement =
        highlight.currentStep
            ? "Step " + std::to_string(*highlight.currentStep) + ": " + highlight.caption
            : highlight.caption;
    entry.tier = tierNumber(highlight.tier);
    entry.confidence = highlight.confidence;
    entry.timestamp = clock_.now();
    entries_.push_back(entry);
    lastInteraction_ = entry.timestamp;
    isInWorkflow_ = !highlight.isFinalStep;
}

void SessionManager::addAssistantMessage(const std::string& text) {
    std::lock_guard lock(mutex_);
    SessionEntry entry;
    entry.role = "assistant";
    entry.resolvedElement = text;
    entry.timestamp = clock_.now();
    entries_.push_back(entry);
    lastInteraction_ = entry.timestamp;
}

void SessionManager::recordFeedback(const std::string& feedback) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->role == "assistant") {
            it->feedback = feedback;
            return;
        }
    }
}

std::vector<SessionMessage> SessionManager::currentHistory() {
    std::lock_guard lock(mutex_);
    resetIfStaleLocked();
    std::vector<SessionMessage> history;
    const std::size_t first = entries_.size() > historyLimit ? entries_.size() - historyLimit : 0;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        history.push_back(entries_[i].asSessionMessage());
    }
    return history;
}

void SessionManager::addWorkflowStep(const std::string& action) {
    std::lock_guard lock(mutex_);
    if (!activeWorkflow_) return;
    auto& steps = activeWorkflow_->steps;
    if (!steps.empty() && !steps.back().outcome) steps.back().outcome = "done";
    steps.push_back({static_cast<std::int64_t>(steps.size()) + 1, action, std::nullopt});
}

std::vector<SessionEntry> SessionManager::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::optional<TimePoint> SessionManager::lastInteraction() const {
    std::lock_guard lock(mutex_);
    return lastInteraction_;
}

bool SessionManager::isInWorkflow() const {
    std::lock_guard lock(mutex_);
    return isInWorkflow_;
}

void SessionManager::setInWorkflow(bool value) {
    std::lock_guard lock(mutex_);
    isInWorkflow_ = value;
}

std::optional<WorkflowLog> SessionManager::activeWorkflow() const {
    std::lock_guard lock(mutex_);
    return activeWorkflow_;
}

void SessionManager::setActiveWorkflow(std::optional<WorkflowLog> workflow) {
    std::lock_guard lock(mutex_);
    activeWorkflow_ = std::move(workflow);
}

}  // namespace nuvrel
