#include "reasoning/ComputerUseLoop.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/Errors.h"
#include "core/Log.h"
#include "core/runtime/Clock.h"
#include "core/text/Graphemes.h"
#include "reasoning/APIClient.h"
#include "reasoning/ActionSignature.h"
#include "reasoning/CaptionCourier.h"
#include "screen/ActionExecutor.h"
#include "screen/CaptureContext.h"
#include "screen/PerceptualHash.h"

namespace nuvrel {

namespace {

void runOnDetachedThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

bool isTyping(const CUAction& action) {
    return std::holds_alternative<cu::Type>(action);
}

// What the log says about an action: its description, but never the text it types.
std::string loggedAction(const CUAction& action, const std::string& description) {
    if (const auto* type = std::get_if<cu::Type>(&action))
        return "Typing <" + std::to_string(text::characterCount(type->text)) + "c>...";
    return description;
}

std::size_t countMissing(const std::set<std::string>& keys, const std::set<std::string>& from) {
    return static_cast<std::size_t>(std::count_if(
        keys.begin(), keys.end(), [&](const std::string& key) { return !from.contains(key); }));
}

}  // namespace

ComputerUseLoop::ComputerUseLoop(APIClient& apiClient, DesktopPorts& desktop,
                                 RunDetached runDetached)
    : apiClient_(apiClient),
      desktop_(desktop),
      runDetached_(runDetached ? std::move(runDetached) : RunDetached(runOnDetachedThread)) {}

std::string ComputerUseLoop::elementKey(const AXElementInfo& element) {
    std::string key(element.role.wireName());
    key += ':';
    key += element.label;
    return key;
}

std::string ComputerUseLoop::observationText(bool screenChanged, std::size_t added,
                                             std::size_t removed) {
    return "Observation: screen_changed=" + std::string(screenChanged ? "true" : "false") +
           ", ax_added=" + std::to_string(added) + ", ax_removed=" + std::to_string(removed);
}

ComputerUseLoop::Look ComputerUseLoop::look() {
    Look result;
    // Each look follows an action that may have brought up a password field.
    CaptureContextBuilder capture(desktop_);
    result.capture = capture.screenshot(ScreenCapture::FieldRead::fresh);
    result.elements = capture.elements();
    if (result.capture) result.fingerprint = PerceptualHash::dhash(result.capture->jpegData);
    for (const auto& element : result.elements) result.keys.insert(elementKey(element));
    return result;
}

ComputerUseLoop::Pin ComputerUseLoop::currentPin() {
    Pin pin;
    if (const auto app = desktop_.workspace().frontmostApplication()) pin.pid = app->pid;
    if (const auto window =
            ScreenCapture::frontWindow(desktop_.workspace(), desktop_.windowSystem())) {
        pin.window = window->windowId;
    }
    return pin;
}

bool ComputerUseLoop::stillPinned(const Pin& pin, int step) {
    const Pin now = currentPin();
    if (!pin.pid || now.pid != pin.pid) {
        nvLog(LogLevel::info, LogCategory::act,
              "Act loop: frontmost application changed at iteration %d, stopping", step);
        return false;
    }
    if (now.window != pin.window) {
        nvLog(LogLevel::info, LogCategory::act,
              "Act loop: front window changed at iteration %d, stopping", step);
        return false;
    }
    return true;
}

ActLoopResult ComputerUseLoop::run(const std::string& goal,
                                   const std::vector<SessionMessage>& sessionHistory,
                                   const OnAction& onAction, const OnCaption& onCaption,
                                   const CancelToken& token) {
    std::vector<SessionMessage> history = sessionHistory;
    SignatureWindow recentSignatures;
    bool nudged = false;
    ActionExecutor executor(desktop_.eventPoster());
    // Closed when the loop ends: a streamed caption must not land over its last message.
    CaptionCourier captions(onCaption, runDetached_, token);
    const auto append = [&](std::string role, std::string content) {
        history.push_back({std::move(role), std::move(content), token.clock().now()});
    };

    // The loop belongs to the application and window in front when it starts: whatever else
    // comes to the front (a terminal a shortcut opened, a prompt, a window the screen's text
    // lured the model into) is never looked at, sent or acted on.
    const Pin pin = currentPin();

    for (int i = 0; i < maxIterations; ++i) {
        const int step = i + 1;
        token.throwIfCancelled();
        nvLogAboutUser(LogLevel::info, LogCategory::act, "Act loop iteration %d/%d for: <%zuc>",
                       step, maxIterations, text::characterCount(goal));

        // The fingerprint and keys of this look are what the observation compares against.
        const Look before = look();
        CaptureContextBuilder capture(desktop_);
        const std::string appId = capture.appId();
        if (!before.capture) return {step, std::string(captureFailedMessage)};
        if (!stillPinned(pin, step)) return {step, std::string(frontChangedMessage)};

        // The browser address is never read here: it costs a walk of the window every step.
        const AppContext context = capture.appContext(appId, before.capture, false);

        const auto result = apiClient_.reasonComputerUseStreaming(
            *before.capture, goal, history, context, before.elements, false, std::nullopt,
            std::nullopt, [&](const std::string& captionSoFar) { captions.send(captionSoFar); },
            token);
        if (!result) {
            nvLog(LogLevel::info, LogCategory::act, "Act loop: CU returned nil at iteration %d",
                  step);
            return {step, std::string(noResultMessage)};
        }
        token.throwIfCancelled();

        if (!result->action) {
            captions.close();
            if (onCaption) onCaption(result->caption);
            nvLog(LogLevel::info, LogCategory::act, "Act loop: no action returned at iteration %d",
                  step);
            return {step, result->caption};
        }

        const CUAction& action = *result->action;
        const std::string description = ActionExecutor::describe(action);
        if (onAction) onAction(action, description);
        // The interface may have taken a while; a stop asked for meanwhile wins over the action.
        token.throwIfCancelled();
        // The action was chosen for what the screenshot showed; input posted into whatever
        // came to the front since (a terminal, a password prompt) would land elsewhere.
        if (!stillPinned(pin, step)) return {step, std::string(frontChangedMessage)};
        // Logged before posting, so that an action that fails half-way still leaves its trace.
        // Typed text is private: its lines give only its length.
        const std::string logged = loggedAction(action, description);
        nvLogLine(LogLevel::info, LogCategory::act, "Act loop: performing " + logged,
                  isTyping(action));
        executor.perform(action, token);
        nvLogLine(LogLevel::info, LogCategory::act, "Act loop: executed " + logged,
                  isTyping(action));
        append("assistant", description + " " + result->caption);

        if (recentSignatures.push(ActionSignature(action))) {
            if (nudged) {
                nvLog(LogLevel::warning, LogCategory::act,
                      "Act loop: repetition persists after nudge, bailing out at "
                      "iteration %d",
                      step);
                return {step, std::string(stuckMessage)};
            }
            append("user", std::string(nudgeMessage));
            nvLog(LogLevel::info, LogCategory::act,
                  "Act loop: repetition detected at iteration %d, injecting nudge", step);
            nudged = true;
        }

        if (!token.sleepFor(settleDelay)) throw CancellationError();

        const Look after = look();
        const std::string observation = observationText(
            PerceptualHash::screenChanged(before.fingerprint, after.fingerprint),
            countMissing(after.keys, before.keys), countMissing(before.keys, after.keys));
        append("user", observation);
        nvLog(LogLevel::info, LogCategory::act, "Act loop: %s", observation.c_str());
    }

    nvLog(LogLevel::info, LogCategory::act, "Act loop: hit max iterations (%d)", maxIterations);
    return {maxIterations, std::string(maxStepsMessage)};
}

}  // namespace nuvrel
