#pragma once
// Act mode's computer-use loop: look at the screen, ask the vision model for the next action,
// perform it with synthetic input, let the screen settle, look again and tell the model what
// changed. It stops when another application or window comes to the front, when the model
// gives no action, when it keeps repeating itself (one corrective nudge first), when a capture
// or the model call fails, or after ten iterations.
//
// Run it on a worker task: it blocks in the model call, in `onAction`, in a click's pauses and
// in the settle delay, and it posts real input. Cancelling the token ends it with
// CancellationError at the start of an iteration, after the model's reply, after `onAction`,
// during a click's pauses and during the settle delay; no further event is posted then.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/UserTexts.h"
#include "core/records/AXElementInfo.h"
#include "core/records/CUAction.h"
#include "core/records/CapturedScreen.h"
#include "core/runtime/CancelToken.h"
#include "core/runtime/Time.h"
#include "core/session/SessionEntry.h"
#include "platform/DesktopPorts.h"
#include "reasoning/CaptionCourier.h"

namespace nuvrel {

class APIClient;

// How one loop ended, for the user.
struct ActLoopResult {
    int steps = 0;        // the iteration the loop ended in, counting from 1
    std::string message;  // text to show
    bool operator==(const ActLoopResult&) const = default;
};

class ComputerUseLoop {
  public:
    static constexpr int maxIterations = 10;
    static constexpr Duration settleDelay = std::chrono::milliseconds(500);

    static constexpr std::string_view nudgeMessage =
        "[System] You are repeating the same action without progress. The screen has not "
        "changed. Try a completely different approach, or respond with stop_reason: end_turn if "
        "the goal cannot be completed.";
    static constexpr std::string_view stuckMessage =
        "I got stuck on this task \u2014 try rephrasing or doing this step manually";
    static constexpr std::string_view captureFailedMessage = texts::couldNotCapture;
    static constexpr std::string_view noResultMessage = "Could not determine next action";
    static constexpr std::string_view maxStepsMessage = "Reached maximum steps";
    // The loop stays with the application and window it started in; another one is in front.
    static constexpr std::string_view frontChangedMessage =
        "Stopped because a different app or window came to the front";

    // Called in line, before the action is performed, with the action and its description
    // (ActionExecutor::describe); the action waits until it returns.
    using OnAction = std::function<void(const CUAction& action, const std::string& description)>;
    // Receives a caption to show: the streamed captions on work detached from the loop, one
    // delivery at a time, the newest waiting caption only, none once the loop is cancelled or
    // has ended (one already under way may still finish); the final one of a reply without an
    // action in line.
    using OnCaption = std::function<void(const std::string& caption)>;
    // Runs a piece of work detached from the loop; the default starts a detached thread.
    using RunDetached = CaptionCourier::RunDetached;

    // `apiClient` and `desktop` (what the loop looks at and acts on) must outlive the loop.
    ComputerUseLoop(APIClient& apiClient, DesktopPorts& desktop, RunDetached runDetached = {});

    // Runs the loop for `goal`. `sessionHistory` is copied; the loop's own messages are not
    // written back. Throws the model call's errors (NuvrelError, TransportError), the action's
    // ActionError (the action is never retried) and CancellationError.
    ActLoopResult run(const std::string& goal, const std::vector<SessionMessage>& sessionHistory,
                      const OnAction& onAction, const OnCaption& onCaption,
                      const CancelToken& token);

    // An element's key for the observation: role + ":" + label.
    static std::string elementKey(const AXElementInfo& element);
    // "Observation: screen_changed=true, ax_added=2, ax_removed=1".
    static std::string observationText(bool screenChanged, std::size_t added, std::size_t removed);

  private:
    // One look at the screen: the capture (none when it failed), the elements, the capture's
    // fingerprint and the elements' keys.
    struct Look {
        std::optional<CapturedScreen> capture;
        std::vector<AXElementInfo> elements;
        std::optional<std::uint64_t> fingerprint;
        std::set<std::string> keys;
    };

    Look look();

    // The application (pid) and window (number) in front.
    struct Pin {
        std::optional<std::int64_t> pid;
        std::optional<std::uint32_t> window;
    };
    Pin currentPin();
    // Whether the application and window in front are still `pin`'s; logs why not.
    bool stillPinned(const Pin& pin, int step);

    APIClient& apiClient_;
    DesktopPorts& desktop_;
    RunDetached runDetached_;
};

}  // namespace nuvrel
