// Workflow stepping: a first answer that is not final starts a workflow; a short press or
// five quiet seconds ask the router for the next step against a fresh capture.

#include "app/Orchestrator.h"
#include "core/Log.h"
#include "core/UserTexts.h"
#include "core/runtime/WeakCallback.h"
#include "core/text/Graphemes.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

void Orchestrator::clearWorkflow() {
    nvLogAboutUser(
        LogLevel::info, LogCategory::workflow, "clearWorkflow called (was goal=%s, step=%d)",
        text::lengthTagOrNil(workflowGoal_).c_str(), static_cast<int>(workflowStepNumber_));
    workflowAutoAdvanceTask_.cancel();
    workflowAutoAdvanceTask_ = TaskHandle();
    workflowGoal_.reset();
    workflowStepNumber_ = 0;
    sessionManager_.setInWorkflow(false);
    sessionManager_.setActiveWorkflow(std::nullopt);
}

void Orchestrator::scheduleAutoAdvance() {
    workflowAutoAdvanceTask_.cancel();
    std::weak_ptr<Orchestrator> weak = weak_from_this();
    workflowAutoAdvanceTask_ = spawnTask(clock_, [weak](const CancelToken& token) {
        if (!token.sleepFor(std::chrono::nanoseconds(workflowAutoAdvanceDelay))) return;
        auto self = weak.lock();
        if (!self || token.isCancelled()) return;
        // The workflow fields belong to the main queue: check and step there.
        self->onMain([token](Orchestrator& me) {
            if (token.isCancelled() || !me.workflowGoal_) return;
            nvLog(LogLevel::info, LogCategory::workflow, "Auto-advancing workflow step %d",
                  static_cast<int>(me.workflowStepNumber_ + 1));
            me.advanceWorkflowStep();
        });
    });
}

void Orchestrator::advanceWorkflowStep() {
    nvLogAboutUser(
        LogLevel::info, LogCategory::workflow, "advanceWorkflowStep called: goal=%s stepNum=%d",
        text::lengthTagOrNil(workflowGoal_).c_str(), static_cast<int>(workflowStepNumber_));
    if (!workflowGoal_) {
        clearWorkflow();
        services_.overlayManager->showMessage(texts::noActiveWorkflow);
        return;
    }
    const std::int64_t step = workflowStepNumber_ + 1;
    const std::string goal = *workflowGoal_;
    nvLogAboutUser(LogLevel::info, LogCategory::workflow,
                   "Advancing workflow: step %d for goal: %s", static_cast<int>(step),
                   text::lengthTag(goal).c_str());
    currentTask_.cancel();
    const std::uint64_t number = ++requestId_;
    currentTask_ = spawnTask(
        clock_, [self = shared_from_this(), number, goal, step](const CancelToken& token) {
            self->runStepTask(number, goal, step, token);
        });
}

void Orchestrator::runStepTask(std::uint64_t number, const std::string& goal, std::int64_t step,
                               const CancelToken& token) {
    onMain([](Orchestrator& self) { self.prepareForAnswer(); });
    const CaptureContext context = freshCaptureContext(true);
    if (isStale(number, token)) return;
    if (!context.screenshot) {
        onMain([](Orchestrator& self) {
            self.services_.overlayManager->showError(texts::couldNotCapture);
        });
        return;
    }
    try {
        const auto workflow = sessionManager_.activeWorkflow();
        const std::optional<std::string> workflowLog =
            workflow ? std::optional<std::string>(workflow->formatted()) : std::nullopt;
        const auto result = router().resolveNextStep(
            goal, step, *context.screenshot, context.elements, sessionManager_.currentHistory(),
            context.appId, context.appContext, workflowLog, streamingCallback(), token);
        if (isStale(number, token)) return;
        onMain([](Orchestrator& self) { self.services_.overlayManager->streamingText.set(""); });
        if (!result) {
            onMain([step](Orchestrator& self) {
                self.services_.overlayManager->showMessage(
                    "Step " + std::to_string(step) +
                    ": Couldn't find the next element \u2014 try asking again");
                self.clearWorkflow();
            });
            return;
        }
        onMainAndWait([this, step] { workflowStepNumber_ = step; });
        sessionManager_.addAssistantResponse(*result);
        sessionManager_.addWorkflowStep(result->caption);
        const bool isLast = result->isFinalStep;
        nvLog(LogLevel::info, LogCategory::workflow, "Step %d: isLastPlanStep=%d (isFinalStep=%d)",
              static_cast<int>(step), isLast ? 1 : 0, isLast ? 1 : 0);
        onMain([result = *result, step, number](Orchestrator& self) {
            // A newer question or step took over while this one was on its way.
            if (number != self.requestId_.load()) return;
            self.showStep(result, step);
        });
    } catch (const std::exception& error) {
        if (isStale(number, token)) return;
        const std::string description = error.what();
        nvLog(LogLevel::warning, LogCategory::workflow, "Workflow step error: %s",
              description.c_str());
        onMain([description](Orchestrator& self) {
            self.services_.overlayManager->showError("Step failed: " + description);
        });
    }
}

void Orchestrator::showStep(const ResolvedHighlight& result, std::int64_t step) {
    auto& overlay = *services_.overlayManager;
    const std::string prefix = "Step " + std::to_string(step) + ": ";
    if (result.guidanceText) {
        overlay.showMessage(prefix + *result.guidanceText + " (press again to retry)");
        clearWorkflow();
        return;
    }
    const std::string caption = prefix + result.caption;
    sessionManager_.setInWorkflow(true);
    const Point viewPoint = overlay.cgScreenToView(result.screenRect.center());
    flyTo(viewPoint, caption);
    showResultAffordances(viewPoint, true, false);
    scheduleAutoAdvance();
}

}  // namespace nuvrel
