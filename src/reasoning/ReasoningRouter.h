#pragma once
// Turns one question, with the screen snapshot taken for it, into a highlight: greeting
// interception, learned mappings (Tier 0), then the streaming vision model (Tier 3) whose point
// is snapped to an accessibility element. Also resolves later workflow steps. The act loop
// (act mode) runs on the same router and reaches its client, desktop and clock through the
// accessors below.
//
// resolve and resolveNextStep block the calling task while the model streams; call them from a
// worker, never from the main thread. The streaming callbacks run on that same task.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/AXElementInfo.h"
#include "core/records/AppContext.h"
#include "core/records/CapturedScreen.h"
#include "core/records/Geometry.h"
#include "core/records/ResolvedHighlight.h"
#include "core/runtime/CancelToken.h"
#include "core/runtime/Clock.h"
#include "core/session/SessionEntry.h"
#include "platform/DesktopPorts.h"
#include "reasoning/ActionSignature.h"
#include "reasoning/ComputerUseLoop.h"

namespace nuvrel {

class APIClient;
class MappingStore;

class ReasoningRouter {
  public:
    // One row of the greeting table: a normalized utterance and its replies.
    struct GreetingPattern {
        std::string utterance;
        std::vector<std::string> replies;
    };

    // The rectangle to highlight and the element it came from (absent for a raw point or box).
    struct SnapResult {
        Rect rect;
        std::optional<AXElementInfo> element;
    };

    // Picks an index below `count` (at least 1): the only source of chance in a greeting reply.
    using PickIndex = std::function<std::size_t(std::size_t count)>;

    using ActLoopResult = nuvrel::ActLoopResult;
    using ActionSignature = nuvrel::ActionSignature;

    // Receives the caption streamed so far.
    using OnStreamingText = std::function<void(const std::string& captionSoFar)>;
    // Receives the element a streaming caption already names (at most once per question).
    using OnEarlyMatch = std::function<void(const AXElementInfo& element)>;

    // `apiClient` is the vision client of every model call; `mappingStore` is shared with the
    // orchestrator (none: Tier 0 is skipped). `desktop` is read again after the model answers and
    // acted on by the act loop; it and `clock` must outlive the router. `greetingPick` chooses
    // among a greeting's replies.
    ReasoningRouter(std::unique_ptr<APIClient> apiClient,
                    std::shared_ptr<MappingStore> mappingStore, DesktopPorts& desktop,
                    const Clock& clock, PickIndex greetingPick = systemRandomPick());
    ~ReasoningRouter();
    ReasoningRouter(const ReasoningRouter&) = delete;
    ReasoningRouter& operator=(const ReasoningRouter&) = delete;

    // One question and what it is answered against. The referenced elements, screenshot and
    // history are only read during the call.
    struct ResolveRequest {
        std::string transcription;
        const std::vector<AXElementInfo>& elements;  // the frontmost application's, in full
        const CapturedScreen& screenshot;
        const std::vector<SessionMessage>& sessionHistory;
        std::string appId;  // keys the learned mappings
        std::optional<AppContext> appContext;
        std::optional<std::string> workflowLog;
        OnStreamingText onStreamingText;
        OnEarlyMatch onEarlyMatch;
    };

    // A greeting, then a learned mapping whose element is on screen, then the vision model.
    // None when the model gave no answer. Throws the vision call's errors unchanged
    // (NuvrelError, TransportError, CancellationError).
    std::optional<ResolvedHighlight> resolve(const ResolveRequest& request,
                                             const CancelToken& token = {});

    // The next step of a running workflow against a fresh capture. A step with a target is
    // never final; an answer without coordinates ends the workflow (final, guidance only).
    // None when the model gave no answer. `appId` is accepted and not used. Throws as
    // `resolve` does.
    std::optional<ResolvedHighlight> resolveNextStep(
        const std::string& workflowGoal, std::int64_t stepNumber, const CapturedScreen& screenshot,
        const std::vector<AXElementInfo>& elements,
        const std::vector<SessionMessage>& sessionHistory, const std::string& appId,
        const std::optional<AppContext>& appContext, const std::optional<std::string>& workflowLog,
        const OnStreamingText& onStreamingText, const CancelToken& token = {});

    // Act mode's computer-use loop (ComputerUseLoop) for `goal` over this router's client and
    // desktop. Run it on a worker task; it throws as ComputerUseLoop::run does.
    ActLoopResult executeComputerUseLoop(const std::string& goal,
                                         const std::vector<SessionMessage>& sessionHistory,
                                         const ComputerUseLoop::OnAction& onAction,
                                         const ComputerUseLoop::OnCaption& onCaption,
                                         const CancelToken& token = {});

    APIClient& apiClient() const { return *apiClient_; }
    const std::shared_ptr<MappingStore>& mappingStore() const { return mappingStore_; }
    DesktopPorts& desktop() const { return desktop_; }
    const Clock& clock() const { return clock_; }

    // The nine greetings in table order.
    static const std::vector<GreetingPattern>& greetingPatterns();
    // A canned reply when the text is only a greeting or thanks (with the product name,
    // spaces, capitals or punctuation around it), the reply chosen by `pick`.
    static std::optional<std::string> matchGreeting(std::string_view text,
                                                    const PickIndex& pick = systemRandomPick());
    // Uniform picks from the system's entropy source.
    static PickIndex systemRandomPick();
    // Picks from a generator started at `seed`: the same sequence on every run. Safe to call
    // from several threads.
    static PickIndex seededPick(std::uint32_t seed);
    // The text as it is compared with the greeting table.
    static std::string greetingUtterance(std::string_view text);

    // Snaps a point (top-left global coordinates) to an element: a label the caption quotes,
    // then the smallest containing element, then the nearest within `snapThreshold` points,
    // else a 40 x 20 rectangle around the point.
    static SnapResult snapToAXElement(Point point, std::string_view caption,
                                      const std::vector<AXElementInfo>& elements,
                                      double snapThreshold);
    // The workflow-step caption for an element ("Click 'Save'" ...; images are clicked too).
    static std::string captionForElement(const AXElementInfo& element);

    // Where a model answer points, by application category: Electron and browser pages use
    // the model's box when it sent one; a browser without a box snaps within 60 points when
    // the page's own controls are in the tree (a web area holding three interactive elements),
    // else it uses the raw point (logging browser mode when `logBrowserMode`); Electron snaps
    // within 80 points, everything else (native, or no context, even with a box) within 60.
    // `snapCaption` goes to the snapping.
    static SnapResult placeTarget(Point point, const std::optional<Rect>& bbox,
                                  const std::optional<AppContext>& appContext,
                                  std::string_view snapCaption,
                                  const std::vector<AXElementInfo>& elements, bool logBrowserMode);

  private:
    std::optional<ResolvedHighlight> tier3Streaming(
        const CapturedScreen& screenshot, const std::string& transcription,
        const std::vector<SessionMessage>& sessionHistory,
        const std::optional<AppContext>& appContext, const std::vector<AXElementInfo>& elements,
        const std::optional<std::string>& workflowLog, const OnStreamingText& onStreamingText,
        const OnEarlyMatch& onEarlyMatch, const CancelToken& token);

    // The tree as it is now; the elements passed in when the read yields nothing.
    std::vector<AXElementInfo> freshElements(const std::vector<AXElementInfo>& fallback) const;

    std::unique_ptr<APIClient> apiClient_;
    std::shared_ptr<MappingStore> mappingStore_;
    DesktopPorts& desktop_;
    const Clock& clock_;
    PickIndex greetingPick_;
};

}  // namespace nuvrel
