#pragma once
// Short-term memory of recent questions, answers, feedback and workflow steps. It forgets after
// 120 s without a new entry (300 s during a workflow); nothing is stored on disk.
//
// Thread safety: the question task writes from a worker while feedback arrives on the main
// thread, so every member takes the one internal lock. Accessors return copies.

#include <mutex>
#include <optional>
#include <vector>

#include "core/records/ResolvedHighlight.h"
#include "core/runtime/Clock.h"
#include "core/session/SessionEntry.h"
#include "core/session/WorkflowLog.h"

namespace nuvrel {

class SessionManager {
  public:
    explicit SessionManager(const Clock& clock);

    static constexpr double defaultTimeout = 120;
    static constexpr double workflowTimeout = 300;
    static constexpr std::size_t historyLimit = 6;

    void addUserMessage(const std::string& text);
    void addAssistantResponse(const ResolvedHighlight& highlight);
    void addAssistantMessage(const std::string& text);
    void recordFeedback(const std::string& feedback);
    std::vector<SessionMessage> currentHistory();
    void addWorkflowStep(const std::string& action);

    std::vector<SessionEntry> entries() const;
    std::optional<TimePoint> lastInteraction() const;  // absent: never (the distant past)
    bool isInWorkflow() const;
    void setInWorkflow(bool value);
    std::optional<WorkflowLog> activeWorkflow() const;
    void setActiveWorkflow(std::optional<WorkflowLog> workflow);

  private:
    void resetIfStaleLocked();

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<SessionEntry> entries_;
    std::optional<TimePoint> lastInteraction_;
    bool isInWorkflow_ = false;
    std::optional<WorkflowLog> activeWorkflow_;
};

}  // namespace nuvrel
