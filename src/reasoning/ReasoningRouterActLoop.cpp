// The router's act-mode entry: the computer-use loop over the router's vision client and
// desktop.

#include "core/runtime/Task.h"
#include "reasoning/APIClient.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

ActLoopResult ReasoningRouter::executeComputerUseLoop(
    const std::string& goal, const std::vector<SessionMessage>& sessionHistory,
    const ComputerUseLoop::OnAction& onAction, const ComputerUseLoop::OnCaption& onCaption,
    const CancelToken& token) {
    // Caption deliveries run as tasks on the router's clock, like every other worker.
    ComputerUseLoop loop(*apiClient_, desktop_, [&clock = clock_](std::function<void()> work) {
        spawnTask(clock, [work = std::move(work)](const CancelToken&) { work(); });
    });
    return loop.run(goal, sessionHistory, onAction, onCaption, token);
}

}  // namespace nuvrel
