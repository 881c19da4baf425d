// The router's act-mode entry: the computer-use loop over the router's vision client and
// desktop.

#include "reasoning/APIClient.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

ActLoopResult ReasoningRouter::executeComputerUseLoop(
    const std::string& goal, const std::vector<SessionMessage>& sessionHistory,
    const ComputerUseLoop::OnAction& onAction, const ComputerUseLoop::OnCaption& onCaption,
    const CancelToken& token) {
    ComputerUseLoop loop(*apiClient_, desktop_);
    return loop.run(goal, sessionHistory, onAction, onCaption, token);
}

}  // namespace nuvrel
