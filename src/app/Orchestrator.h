#pragma once
// The orchestrator: from the hotkey to the answer on the overlay. A press records the
// microphone and captures the screen in the background; the release transcribes on a task and
// resolves the question through the router, streaming its caption to the companion; the answer
// is recorded, logged and shown. It also steps through workflows, runs act mode and handles the
// overlay's feedback and dismissal.
//
// Threads: the hotkey handlers, the overlay, the companion, the workflow fields and the result
// bookkeeping belong to the main queue. Tasks (the question or workflow step, the automatic
// advance, the act loop, the press-time capture) run on workers and hop to the main queue for
// every interface step. The press-time capture fields sit behind one mutex; session memory
// locks itself. Every callback handed out holds the orchestrator weakly.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/CaptureContext.h"
#include "backend/SettingsManager.h"
#include "backend/SupabaseLogger.h"
#include "core/records/ResolvedHighlight.h"
#include "core/runtime/MainQueue.h"
#include "core/runtime/Observable.h"
#include "core/runtime/Task.h"
#include "core/session/SessionManager.h"
#include "platform/AccessibilityPort.h"
#include "platform/AudioInputPort.h"
#include "platform/WindowSystemPort.h"
#include "platform/WorkspacePort.h"
#include "ui/OverlayManager.h"
#include "voice/AudioCapture.h"
#include "voice/Transcriber.h"

namespace nuvrel {

class MappingStore;
class ReasoningRouter;

class Orchestrator : public std::enable_shared_from_this<Orchestrator> {
    struct Private {};

  public:
    static constexpr double shortPressSeconds = 0.5;
    static constexpr double implicitFeedbackSeconds = 3.0;
    static constexpr double streamingThrottleInterval = 0.3;
    static constexpr double companionOffDelaySeconds = 1.5;
    static constexpr std::uint64_t workflowAutoAdvanceDelay = 5'000'000'000ULL;  // nanoseconds

    // Everything the orchestrator works with. The ports, queue and clock must outlive it.
    struct Services {
        MainQueue& mainQueue;
        AccessibilityPort& accessibility;
        WorkspacePort& workspace;
        WindowSystemPort& windowSystem;
        AudioInputPort& audioInput;
        std::shared_ptr<SettingsManager> settings;
        std::shared_ptr<Transcriber> transcriber;
        std::shared_ptr<SupabaseLogger> supabaseLogger;
        std::shared_ptr<OverlayManager> overlayManager;
        // Accessibility, screen capture and microphone all granted.
        std::function<bool()> permissionsGranted;
        // Builds the router (with its vision client and learned-mapping store) on first use.
        std::function<std::shared_ptr<ReasoningRouter>()> makeRouter;
        // The vision model's identifier, for the token metrics of a logged interaction.
        std::function<std::string()> visionModel;
        // Where the recorder writes its temporary file; empty: the system's temporary folder.
        std::filesystem::path temporaryFolder;
    };

    // Things an observer (the scenario simulator, tests) may want to see happen.
    struct Probe {
        // Each navigateTo the orchestrator asks of the companion, in overlay view coordinates.
        std::function<void(Point target, const std::string& caption)> onFlight;
        // Each result point handed to the overlay with whether feedback buttons were asked for.
        std::function<void(Point viewPoint, bool showFeedback)> onResultFeedback;
        // Each feedback recorded in session memory ("good", "bad", "implicit_bad").
        std::function<void(const std::string& feedback)> onFeedbackRecorded;
    };

    static std::shared_ptr<Orchestrator> create(Services services, Probe probe = {});
    Orchestrator(Private, Services services, Probe probe);
    ~Orchestrator();
    Orchestrator(const Orchestrator&) = delete;
    Orchestrator& operator=(const Orchestrator&) = delete;

    // Installs the overlay's dismiss and feedback callbacks and observes the companion setting
    // (its current value applies at once). Main thread.
    void start();
    // Cancels every task the orchestrator started and drops the observers. Main thread.
    void shutdown();

    // Hotkey entry points, on the main thread.
    void handleHotkeyPressed();
    void handleHotkeyReleased();
    void handleHotkeyCancel();
    // A listening session no key held ran past its time limit: it ends unasked, and says so.
    void handleListenTimeLimit();
    void handleActToggle();
    // The companion chord: inverts the companion setting.
    void handleCompanionToggle();

    // Workflow stepping, on the main thread.
    void advanceWorkflowStep();
    void scheduleAutoAdvance();
    void clearWorkflow();

    // The overlay's callbacks (public so the hosting program can wire its own views too).
    void onDismiss();
    void onFeedback(const std::string& feedback);

    // Captures, off the main thread.
    CaptureContext consumePreCaptureContext();
    CaptureContext freshCaptureContext(bool includeBrowserURL);

    SessionManager& sessionManager() { return sessionManager_; }
    OverlayManager& overlayManager() { return *services_.overlayManager; }

    // Read-only views of the state, main thread.
    bool isRecording() const { return isRecording_; }
    std::uint64_t requestId() const { return requestId_.load(); }
    const std::optional<std::string>& workflowGoal() const { return workflowGoal_; }
    std::int64_t workflowStepNumber() const { return workflowStepNumber_; }
    bool hasActLoop() const { return actLoopTask_.valid(); }
    bool hasAutoAdvance() const { return workflowAutoAdvanceTask_.valid(); }
    const std::optional<std::string>& lastInteractionId() const { return lastInteractionId_; }

  private:
    // Pipeline.
    void startPreCapture();
    void storePreCapture(CaptureContext context);
    void prepareForAnswer();
    void runQuestionTask(const Bytes& audio, const std::shared_ptr<SpeechStream>& speech,
                         std::uint64_t number, const CancelToken& token);
    void dropSpeechStream();
    void resolveAndShow(const std::string& question, std::uint64_t number,
                        const CancelToken& token);
    void recordResult(const ResolvedHighlight& result, const CaptureContext& context,
                      const std::string& question);
    void showAnswer(const std::optional<ResolvedHighlight>& result, const CaptureContext& context,
                    const std::string& question,
                    const std::optional<SupabaseLogger::TokenMetrics>& tokens,
                    std::uint64_t number);
    std::function<void(const std::string&)> streamingCallback();
    void flyTo(Point viewPoint, const std::string& caption);
    void showResultAffordances(Point viewPoint, bool hasMoreSteps, bool showFeedback);
    bool isStale(std::uint64_t number, const CancelToken& token) const;
    void voiceModelRefusal(const Transcriber::ModelState& state);
    void activateCompanionIfNeeded();

    // Workflow.
    void runStepTask(std::uint64_t number, const std::string& goal, std::int64_t step,
                     const CancelToken& token);
    void showStep(const ResolvedHighlight& result, std::int64_t step);

    // Act mode.
    void executeActMode(const std::string& question);
    void runActLoop(const std::string& question, std::uint64_t loopNumber,
                    const CancelToken& token);
    void endActLoop(std::uint64_t loopNumber);

    // Feedback and the companion setting.
    void recordFeedback(const std::string& feedback);
    void applyCompanionSetting(bool enabled);

    // Collaborators.
    ReasoningRouter& router();
    std::shared_ptr<MappingStore> mappingStore();
    void onMain(std::function<void(Orchestrator&)> work);
    template <class F>
    void onMainAndWait(F&& work) {
        services_.mainQueue.invokeAndWait(std::forward<F>(work));
    }
    CompanionState companionState() const;
    CursorCompanionManager& companion() const;

    Services services_;
    Probe probe_;
    const Clock& clock_;
    SessionManager sessionManager_;

    std::mutex routerMutex_;
    std::shared_ptr<ReasoningRouter> router_;

    // Main thread.
    bool isRecording_ = false;
    std::optional<TimePoint> hotkeyPressedAt_;
    std::unique_ptr<AudioCapture> audioCapture_;
    // The press's recording as the speech engine decodes it while the keys are held; null when
    // the engine only takes whole recordings.
    std::shared_ptr<SpeechStream> speechStream_;
    Subscription audioPowerSubscription_;
    bool companionAutoActivated_ = false;
    TaskHandle currentTask_;
    std::atomic<std::uint64_t> requestId_{0};
    std::optional<std::string> lastInteractionId_;
    std::optional<std::string> lastResolvedLabel_;
    std::optional<std::int64_t> lastResolvedTier_;
    std::optional<std::string> lastResolvedRole_;
    std::optional<std::string> lastAppId_;
    std::optional<std::string> lastQuery_;
    std::optional<TimePoint> lastResultTimestamp_;
    std::optional<std::string> lastFeedback_;
    std::optional<std::string> workflowGoal_;
    std::int64_t workflowStepNumber_ = 0;
    TaskHandle workflowAutoAdvanceTask_;
    TaskHandle actLoopTask_;
    std::uint64_t actLoopNumber_ = 0;
    Timer companionOffTimer_;
    Subscription companionSubscription_;
    std::optional<bool> lastCompanionSetting_;

    // Written on the main thread by the press-time capture, taken by the question task.
    std::mutex preCaptureMutex_;
    std::optional<CapturedScreen> preCapture_;
    std::optional<std::vector<AXElementInfo>> preAXElements_;
    std::optional<std::string> preAppId_;
    std::optional<AppContext> preAppContext_;
    // A press-time capture still running when its press was cancelled or its question already
    // took the fields is dropped rather than left for a later question.
    std::uint64_t preCaptureGeneration_ = 0;

    // Shared by every streaming callback (tasks may overlap while one is being cancelled).
    std::mutex streamingMutex_;
    std::optional<TimePoint> lastStreamingUpdate_;
};

}  // namespace nuvrel
