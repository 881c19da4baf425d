#include "reasoning/ReasoningRouter.h"

#include "core/Log.h"
#include "core/text/Graphemes.h"
#include "reasoning/APIClient.h"
#include "reasoning/ElementMatcher.h"
#include "reasoning/MappingStore.h"
#include "screen/AccessibilityExtractor.h"

namespace nuvrel {
namespace {

// Below this many characters a streaming caption names nothing reliably.
constexpr std::size_t kEarlyMatchMinCharacters = 11;
constexpr double kEarlyMatchMinScore = 0.75;
constexpr std::string_view kActionMarker = "---ACTION---";

ResolvedHighlight guidanceOnly(const std::string& caption) {
    ResolvedHighlight h;
    h.caption = caption;
    h.confidence = 0.5;
    h.tier = Tier::vision;
    h.isFinalStep = true;
    h.guidanceText = caption;
    return h;
}

}  // namespace

ReasoningRouter::ReasoningRouter(std::unique_ptr<APIClient> apiClient,
                                 std::shared_ptr<MappingStore> mappingStore, DesktopPorts& desktop,
                                 const Clock& clock, PickIndex greetingPick)
    : apiClient_(std::move(apiClient)),
      mappingStore_(std::move(mappingStore)),
      desktop_(desktop),
      clock_(clock),
      greetingPick_(std::move(greetingPick)) {}

ReasoningRouter::~ReasoningRouter() = default;

std::optional<ResolvedHighlight> ReasoningRouter::resolve(const ResolveRequest& request,
                                                          const CancelToken& token) {
    const std::string& transcription = request.transcription;
    const std::vector<AXElementInfo>& elements = request.elements;
    if (const auto reply = matchGreeting(transcription, greetingPick_)) {
        // Lengths only: both texts are the user's conversation.
        nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                       "Greeting intercepted: <%zuc> \u2192 <%zuc>",
                       text::characterCount(transcription), text::characterCount(*reply));
        ResolvedHighlight h;
        h.caption = *reply;
        h.confidence = 1.0;
        h.tier = Tier::greeting;
        h.isFinalStep = true;
        h.guidanceText = *reply;
        return h;
    }

    if (mappingStore_) {
        if (const auto mappings =
                mappingStore_->lookupMapping(request.appId, transcription, token)) {
            for (const auto& mapping : *mappings) {
                const auto match = ElementMatcher::bestMatch(mapping.elementLabel, elements);
                if (!match) continue;
                nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                               "Resolved via Tier 0 (learned mapping): %s \u2192 %s",
                               text::lengthTag(mapping.elementLabel).c_str(),
                               text::lengthTag(match->element.label).c_str());
                ResolvedHighlight h;
                h.screenRect = match->element.frame;
                h.caption = match->caption;
                h.confidence = match->score;
                h.tier = Tier::learnedMapping;
                h.isFinalStep = true;
                h.resolvedElementLabel = match->element.label;
                h.resolvedElementRole = match->element.role.wire();
                return h;
            }
        }
    }

    return tier3Streaming(request.screenshot, transcription, request.sessionHistory,
                          request.appContext, elements, request.workflowLog,
                          request.onStreamingText, request.onEarlyMatch, token);
}

std::optional<ResolvedHighlight> ReasoningRouter::tier3Streaming(
    const CapturedScreen& screenshot, const std::string& transcription,
    const std::vector<SessionMessage>& sessionHistory, const std::optional<AppContext>& appContext,
    const std::vector<AXElementInfo>& elements, const std::optional<std::string>& workflowLog,
    const OnStreamingText& onStreamingText, const OnEarlyMatch& onEarlyMatch,
    const CancelToken& token) {
    const std::string category =
        appContext ? std::string(rawValue(appContext->category)) : std::string("unknown");
    nvLog(LogLevel::info, LogCategory::reasoning,
          "Trying Tier 3 streaming with %d AX elements, category=%s",
          static_cast<int>(elements.size()), category.c_str());

    const std::vector<AXElementInfo> interactive =
        AccessibilityExtractor::filterInteractive(elements);
    // Only the streaming task touches it.
    bool earlyMatched = false;
    const APIClient::OnToken onToken = [&](const std::string& text) {
        if (onStreamingText) onStreamingText(text);
        if (earlyMatched || text.find(kActionMarker) != std::string::npos ||
            text::characterCount(text) < kEarlyMatchMinCharacters) {
            return;
        }
        const auto match = ElementMatcher::bestMatch(text, interactive);
        if (match && match->score > kEarlyMatchMinScore) {
            earlyMatched = true;
            if (onEarlyMatch) onEarlyMatch(match->element);
        }
    };

    // The client filters the elements for the prompt itself, so it gets the full list.
    const auto result = apiClient_->reasonComputerUseStreaming(
        screenshot, transcription, sessionHistory, appContext, elements,
        /*isWorkflowContinuation=*/false, /*workflowStepNumber=*/std::nullopt, workflowLog, onToken,
        token);
    if (!result) {
        nvLog(LogLevel::info, LogCategory::reasoning, "Tier 3 streaming: no result");
        return std::nullopt;
    }
    if (!result->screenPoint) {
        nvLog(LogLevel::info, LogCategory::reasoning, "Tier 3 streaming: guidance-only response");
        return guidanceOnly(result->caption);
    }

    const Point point = *result->screenPoint;
    // The screen may have changed while the model was answering.
    const auto placed = placeTarget(point, result->bbox, appContext, result->caption,
                                    freshElements(elements), /*logBrowserMode=*/true);
    nvLogAboutUser(LogLevel::info, LogCategory::reasoning,
                   "Resolved via Tier 3 streaming at (%.0f, %.0f) caption=<%zuc> "
                   "isFinalStep=%d",
                   point.x, point.y, text::characterCount(result->caption),
                   result->isFinalStep ? 1 : 0);
    ResolvedHighlight h;
    h.screenRect = placed.rect;
    h.caption = result->caption;
    h.confidence = 0.9;
    h.tier = Tier::vision;
    h.isFinalStep = result->isFinalStep;
    if (placed.element) {
        h.resolvedElementLabel = placed.element->label;
        h.resolvedElementRole = placed.element->role.wire();
    }
    return h;
}

std::optional<ResolvedHighlight> ReasoningRouter::resolveNextStep(
    const std::string& workflowGoal, std::int64_t stepNumber, const CapturedScreen& screenshot,
    const std::vector<AXElementInfo>& elements, const std::vector<SessionMessage>& sessionHistory,
    const std::string& /*appId*/, const std::optional<AppContext>& appContext,
    const std::optional<std::string>& workflowLog, const OnStreamingText& onStreamingText,
    const CancelToken& token) {
    nvLog(LogLevel::info, LogCategory::reasoning,
          "Resolving workflow step %d via streaming with fresh screenshot",
          static_cast<int>(stepNumber));
    // No early match in workflows: the caption is only forwarded.
    const APIClient::OnToken onToken = [&](const std::string& text) {
        if (onStreamingText) onStreamingText(text);
    };
    const auto result = apiClient_->reasonComputerUseStreaming(
        screenshot, workflowGoal, sessionHistory, appContext, elements,
        /*isWorkflowContinuation=*/true, stepNumber, workflowLog, onToken, token);
    if (!result) {
        nvLog(LogLevel::info, LogCategory::reasoning, "Workflow step %d: no element detected",
              static_cast<int>(stepNumber));
        return std::nullopt;
    }
    if (!result->screenPoint) {
        nvLog(LogLevel::info, LogCategory::reasoning, "Workflow step %d: guidance-only response",
              static_cast<int>(stepNumber));
        ResolvedHighlight h = guidanceOnly(result->caption);
        h.currentStep = stepNumber;
        return h;
    }

    // An empty snapping caption accepts any small containing element, whatever its label.
    const auto placed = placeTarget(*result->screenPoint, result->bbox, appContext, "",
                                    freshElements(elements), /*logBrowserMode=*/false);
    ResolvedHighlight h;
    h.screenRect = placed.rect;
    h.caption = placed.element ? captionForElement(*placed.element) : result->caption;
    h.confidence = 0.9;
    h.tier = Tier::vision;
    // The workflow ends only with an answer that has nothing to point at.
    h.isFinalStep = false;
    h.currentStep = stepNumber;
    if (placed.element) {
        h.resolvedElementLabel = placed.element->label;
        h.resolvedElementRole = placed.element->role.wire();
    }
    return h;
}

std::vector<AXElementInfo> ReasoningRouter::freshElements(
    const std::vector<AXElementInfo>& fallback) const {
    auto fresh =
        AccessibilityExtractor::extractElements(desktop_.accessibility(), desktop_.workspace());
    if (fresh.empty()) return fallback;
    return fresh;
}

}  // namespace nuvrel
