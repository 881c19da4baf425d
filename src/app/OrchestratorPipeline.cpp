// The question pipeline: press, release and cancel, the question task, resolving one question
// and showing its answer.

#include <cmath>

#include "app/Orchestrator.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/UserTexts.h"
#include "core/runtime/WeakCallback.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "reasoning/APIClient.h"
#include "reasoning/ReasoningRouter.h"

namespace nuvrel {

namespace {}  // namespace

bool Orchestrator::isStale(std::uint64_t number, const CancelToken& token) const {
    return token.isCancelled() || number != requestId_.load();
}

void Orchestrator::handleHotkeyPressed() {
    nvLog(LogLevel::info, LogCategory::app, "Hotkey PRESSED");
    workflowAutoAdvanceTask_.cancel();
    workflowAutoAdvanceTask_ = TaskHandle();

    if (actLoopTask_.valid()) {
        actLoopTask_.cancel();
        actLoopTask_ = TaskHandle();
        nvLog(LogLevel::info, LogCategory::app, "Act loop cancelled by user");
        services_.overlayManager->showBriefMessage(texts::cancelled);
        return;
    }
    if (!services_.settings->isConfigured()) {
        services_.overlayManager->showMessage(texts::signInToStart);
        return;
    }
    if (services_.permissionsGranted && !services_.permissionsGranted()) {
        services_.overlayManager->showBriefMessage(texts::finishSetup);
        return;
    }
    if (isRecording_) return;

    isRecording_ = true;
    const TimePoint now = clock_.now();
    hotkeyPressedAt_ = now;

    if (lastResultTimestamp_ && toSeconds(now - *lastResultTimestamp_) < implicitFeedbackSeconds &&
        !lastFeedback_) {
        recordFeedback("implicit_bad");
        nvLog(LogLevel::info, LogCategory::app,
              "Implicit negative feedback: re-triggered within 3s");
    }
    lastFeedback_.reset();

    audioCapture_ = services_.temporaryFolder.empty()
                        ? std::make_unique<AudioCapture>(services_.audioInput, services_.mainQueue)
                        : std::make_unique<AudioCapture>(services_.audioInput, services_.mainQueue,
                                                         services_.temporaryFolder);
    speechStream_ = services_.transcriber->startStream();
    audioCapture_->startRecording(speechStream_);

    startPreCapture();

    auto& overlay = *services_.overlayManager;
    if (!companion().isActive.get()) {
        companion().toggle();
        companionAutoActivated_ = true;
    } else {
        companionAutoActivated_ = false;
    }
    overlay.refreshActiveScreen();
    overlay.orderOverlayFront();
    companion().cancelFlight();
    companion().companionState.set(CompanionStates::Listening{0});
    audioPowerSubscription_ = audioCapture_->currentPowerLevel().observe(
        weakCallback(shared_from_this(), [](Orchestrator& self, double power) {
            if (std::holds_alternative<CompanionStates::Listening>(self.companionState()))
                self.companion().companionState.set(CompanionStates::Listening{power});
        }));
}

void Orchestrator::handleHotkeyReleased() {
    nvLog(LogLevel::info, LogCategory::app, "Hotkey RELEASED");
    if (!isRecording_) return;
    isRecording_ = false;
    audioPowerSubscription_.reset();
    if (std::holds_alternative<CompanionStates::Listening>(companionState()))
        companion().companionState.set(CompanionStates::Following{});

    const double hold = hotkeyPressedAt_ ? toSeconds(clock_.now() - *hotkeyPressedAt_) : 1.0;
    const bool isShortPress = hold < shortPressSeconds && workflowGoal_.has_value();
    nvLogAboutUser(LogLevel::info, LogCategory::app,
                   "Hotkey released: hold=%.2fs isShortPress=%d isInWorkflow=%d workflowGoal=%s "
                   "stepNum=%d",
                   hold, isShortPress ? 1 : 0, workflowGoal_ ? 1 : 0,
                   text::lengthTagOrNil(workflowGoal_).c_str(),
                   static_cast<int>(workflowStepNumber_));

    std::optional<Bytes> audio;
    if (audioCapture_) {
        audio = audioCapture_->stopRecording();
        audioCapture_.reset();
    }
    if (isShortPress) {
        workflowAutoAdvanceTask_.cancel();
        workflowAutoAdvanceTask_ = TaskHandle();
        nvLog(LogLevel::info, LogCategory::app,
              "Short press (%.2fs) \u2014 advancing workflow step %d (manual)", hold,
              static_cast<int>(workflowStepNumber_ + 1));
        dropSpeechStream();
        advanceWorkflowStep();
        return;
    }

    const auto state = services_.transcriber->modelState().get();
    if (!std::holds_alternative<ModelStates::Ready>(state)) {
        dropSpeechStream();
        voiceModelRefusal(state);
        return;
    }
    if (!audio) {
        dropSpeechStream();
        services_.overlayManager->hideAll();
        return;
    }

    prepareForAnswer();
    currentTask_.cancel();
    const std::uint64_t number = ++requestId_;
    currentTask_ =
        spawnTask(clock_, [self = shared_from_this(), audio = std::move(*audio),
                           speech = std::move(speechStream_), number](const CancelToken& token) {
            self->runQuestionTask(audio, speech, number, token);
        });
}

void Orchestrator::dropSpeechStream() {
    if (!speechStream_) return;
    // Releasing a stream waits for its decoder to put down the buffer in hand: not on the
    // thread that serves the hotkey.
    spawnTask(clock_,
              [speech = std::move(speechStream_)](const CancelToken&) mutable { speech.reset(); });
}

void Orchestrator::voiceModelRefusal(const Transcriber::ModelState& state) {
    auto& overlay = *services_.overlayManager;
    if (const auto* downloading = std::get_if<ModelStates::Downloading>(&state)) {
        const int percent = static_cast<int>(std::floor(downloading->progress * 100));
        overlay.showBriefMessage("Voice model downloading (" + std::to_string(percent) +
                                 "%) \u2014 try again in a moment");
    } else if (const auto* error = std::get_if<ModelStates::Error>(&state)) {
        overlay.showError("Voice model failed: " + error->message);
    } else if (std::holds_alternative<ModelStates::Loading>(state)) {
        overlay.showBriefMessage(texts::voiceModelLoading);
    } else {
        overlay.showBriefMessage(texts::voiceModelNotReady);
    }
}

void Orchestrator::prepareForAnswer() {
    auto& overlay = *services_.overlayManager;
    overlay.invalidateDismissTimer();
    if (std::holds_alternative<CompanionStates::Pointing>(companionState()))
        companion().returnToCursor();
    overlay.streamingText.set("");
    if (!std::holds_alternative<CompanionStates::Navigating>(companionState()))
        companion().companionState.set(CompanionStates::Thinking{});
}

void Orchestrator::handleHotkeyCancel() {
    nvLog(LogLevel::info, LogCategory::app, "Hotkey CANCELLED (toggle override)");
    if (!isRecording_) return;
    isRecording_ = false;
    audioPowerSubscription_.reset();
    if (std::holds_alternative<CompanionStates::Listening>(companionState()))
        companion().companionState.set(CompanionStates::Following{});
    if (audioCapture_) {
        audioCapture_->stopRecording();
        audioCapture_.reset();
    }
    dropSpeechStream();
    std::lock_guard lock(preCaptureMutex_);
    ++preCaptureGeneration_;
    preCapture_.reset();
    preAXElements_.reset();
    preAppId_.reset();
    preAppContext_.reset();
}

void Orchestrator::handleListenTimeLimit() {
    nvLog(LogLevel::info, LogCategory::app, "Listening time limit reached");
    if (!isRecording_) return;
    handleHotkeyCancel();
    services_.overlayManager->showBriefMessage(texts::stoppedListening);
}

void Orchestrator::runQuestionTask(const Bytes& audio, const std::shared_ptr<SpeechStream>& speech,
                                   std::uint64_t number, const CancelToken& token) {
    try {
        const std::string transcription = speech ? services_.transcriber->finishStream(*speech)
                                                 : services_.transcriber->transcribe(audio);
        nvLogAboutUser(
            LogLevel::info, LogCategory::app, "%s",
            ("Transcription: <" + std::to_string(text::characterCount(transcription)) + "c>")
                .c_str());
        if (isStale(number, token)) return;
        if (text::trimmed(transcription).empty()) {
            onMain([](Orchestrator& self) {
                self.services_.overlayManager->showBriefMessage(texts::couldNotHear);
            });
            return;
        }
        onMainAndWait([this] { clearWorkflow(); });
        if (services_.settings->actModeEnabled()) {
            executeActMode(transcription);
        } else {
            resolveAndShow(transcription, number, token);
        }
    } catch (const std::exception& error) {
        if (isStale(number, token)) return;
        const std::string description = error.what();
        nvLog(LogLevel::error, LogCategory::app, "ERROR: %s", description.c_str());
        onMain([description](Orchestrator& self) {
            self.services_.overlayManager->showError("Something went wrong: " + description);
        });
    }
}

std::function<void(const std::string&)> Orchestrator::streamingCallback() {
    return weakCallback(shared_from_this(), [](Orchestrator& self, const std::string& text) {
        {
            std::lock_guard lock(self.streamingMutex_);
            const TimePoint now = self.clock_.now();
            if (self.lastStreamingUpdate_ &&
                toSeconds(now - *self.lastStreamingUpdate_) < streamingThrottleInterval)
                return;
            self.lastStreamingUpdate_ = now;
        }
        self.onMain(
            [text](Orchestrator& me) { me.services_.overlayManager->streamingText.set(text); });
    });
}

void Orchestrator::flyTo(Point viewPoint, const std::string& caption) {
    if (probe_.onFlight) probe_.onFlight(viewPoint, caption);
    companion().navigateTo(viewPoint, caption);
}

void Orchestrator::showResultAffordances(Point viewPoint, bool hasMoreSteps, bool showFeedback) {
    if (probe_.onResultFeedback) probe_.onResultFeedback(viewPoint, showFeedback);
    services_.overlayManager->showResultFeedback(viewPoint, hasMoreSteps, showFeedback);
}

void Orchestrator::resolveAndShow(const std::string& question, std::uint64_t number,
                                  const CancelToken& token) {
    const CaptureContext context = consumePreCaptureContext();
    if (isStale(number, token)) return;
    if (!context.screenshot) {
        onMain([](Orchestrator& self) {
            self.services_.overlayManager->showError(texts::couldNotCapture);
        });
        return;
    }
    sessionManager_.addUserMessage(question);
    nvLog(LogLevel::info, LogCategory::app, "Resolving via tiered router (streaming)...");
    onMain([](Orchestrator& self) { self.services_.overlayManager->streamingText.set(""); });

    const auto history = sessionManager_.currentHistory();
    const auto workflow = sessionManager_.activeWorkflow();
    const std::optional<std::string> workflowLog =
        workflow ? std::optional<std::string>(workflow->formatted()) : std::nullopt;

    auto onEarlyMatch =
        weakCallback(shared_from_this(), [](Orchestrator& self, const AXElementInfo& element) {
            self.onMain([element](Orchestrator& me) {
                me.flyTo(me.services_.overlayManager->cgScreenToView(element.frame.center()),
                         element.label);
            });
        });
    ReasoningRouter& reasoning = router();
    const auto result = reasoning.resolve(
        {
            .transcription = question,
            .elements = context.elements,
            .screenshot = *context.screenshot,
            .sessionHistory = history,
            .appId = context.appId,
            .appContext = context.appContext,
            .workflowLog = workflowLog,
            .onStreamingText = streamingCallback(),
            .onEarlyMatch = onEarlyMatch,
        },
        token);

    onMain([](Orchestrator& self) { self.services_.overlayManager->streamingText.set(""); });
    if (isStale(number, token)) return;

    std::optional<SupabaseLogger::TokenMetrics> tokens;
    if (const auto usage = reasoning.apiClient().lastTokenUsage()) {
        tokens = SupabaseLogger::TokenMetrics{usage->promptTokens, usage->completionTokens,
                                              usage->totalTokens,  services_.visionModel(),
                                              "openrouter",        std::nullopt};
    }
    if (result) {
        sessionManager_.addAssistantResponse(*result);
    } else {
        sessionManager_.addAssistantMessage(texts::elementNotFound);
    }
    onMain([result, context, question, tokens, number](Orchestrator& self) {
        if (result) self.recordResult(*result, context, question);
        self.showAnswer(result, context, question, tokens, number);
    });
}

void Orchestrator::recordResult(const ResolvedHighlight& result, const CaptureContext& context,
                                const std::string& question) {
    lastResolvedTier_ = tierNumber(result.tier);
    lastResolvedLabel_ = result.resolvedElementLabel ? result.resolvedElementLabel : result.caption;
    lastResolvedRole_ = result.resolvedElementRole;
    lastAppId_ = context.appId;
    lastQuery_ = question;
    lastResultTimestamp_ = clock_.now();
    lastFeedback_.reset();
    if (!result.isFinalStep) {
        workflowGoal_ = question;
        workflowStepNumber_ = 1;
        sessionManager_.setInWorkflow(true);
        sessionManager_.setActiveWorkflow(WorkflowLog{question, {}});
        sessionManager_.addWorkflowStep(result.caption);
        nvLogAboutUser(LogLevel::info, LogCategory::app,
                       "Workflow started for: %s (isFinalStep=%d)",
                       text::lengthTag(question).c_str(), 0);
    }
}

void Orchestrator::showAnswer(const std::optional<ResolvedHighlight>& result,
                              const CaptureContext& context, const std::string& question,
                              const std::optional<SupabaseLogger::TokenMetrics>& tokens,
                              std::uint64_t number) {
    if (number != requestId_.load()) return;
    SupabaseLogger::InteractionContext interaction;
    interaction.appId = context.appId;
    interaction.appName = context.appContext.appName;
    interaction.windowTitle = context.appContext.windowTitle;
    interaction.browserUrl = context.appContext.browserURL;
    interaction.isModal = context.appContext.isModal;
    interaction.modalTitle = context.appContext.modalTitle;
    interaction.appCategory = std::string(rawValue(context.appContext.category));
    interaction.elementCount = static_cast<std::int64_t>(context.elements.size());
    auto& overlay = *services_.overlayManager;
    auto& logger = *services_.supabaseLogger;

    if (!result) {
        lastInteractionId_ =
            logger.logInteraction(question, std::nullopt, std::nullopt, std::nullopt, false,
                                  std::nullopt, interaction, tokens);
        overlay.showMessage(texts::elementNotFound);
        return;
    }
    if (result->guidanceText) {
        nvLogAboutUser(LogLevel::info, LogCategory::app, "Result: guidance-only tier=%d caption=%s",
                       static_cast<int>(result->tier),
                       text::lengthTag(*result->guidanceText).c_str());
        lastInteractionId_ = logger.logInteraction(question, *result->guidanceText,
                                                   result->confidence, tierNumber(result->tier),
                                                   false, std::nullopt, interaction, tokens);
        overlay.showMessage(*result->guidanceText);
        return;
    }
    const std::string caption =
        result->isFinalStep ? result->caption : "Step 1: " + result->caption;
    nvLogAboutUser(LogLevel::info, LogCategory::app, "Result: tier=%d confidence=%.2f caption=%s",
                   static_cast<int>(result->tier), result->confidence,
                   text::lengthTag(caption).c_str());
    interaction.elementLabel = result->resolvedElementLabel;
    interaction.elementRole = result->resolvedElementRole;
    interaction.wasSnapped = result->resolvedElementLabel.has_value();
    lastInteractionId_ = logger.logInteraction(question, caption, result->confidence,
                                               tierNumber(result->tier), !result->isFinalStep,
                                               result->totalStepsEstimate, interaction, tokens);

    const Point viewPoint = overlay.cgScreenToView(result->screenRect.center());
    flyTo(viewPoint, caption);
    showResultAffordances(viewPoint, !result->isFinalStep, result->isFinalStep);
    if (!result->isFinalStep) scheduleAutoAdvance();
}

}  // namespace nuvrel
