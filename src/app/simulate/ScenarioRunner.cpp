#include "app/simulate/ScenarioRunner.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "app/Orchestrator.h"
#include "app/simulate/ScenarioOutput.h"
#include "app/simulate/ScenarioOverlayWindows.h"
#include "app/simulate/ScenarioServer.h"
#include "app/simulate/VirtualRuntime.h"
#include "core/Environment.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimAudioInput.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventPoster.h"
#include "platform/sim/SimSpeech.h"
#include "platform/sim/SimStores.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimWorkspace.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/MappingStore.h"
#include "reasoning/ReasoningRouter.h"
#include "screen/ScreenCapture.h"
#include "ui/OverlayManager.h"

namespace nuvrel {

namespace {

using Line = ScenarioOutput::Line;

// Greeting replies come from a generator with this fixed start, so a scenario's report is the
// same on every run.
constexpr std::uint32_t kGreetingSeed = 23;

class SimAppInstallation final : public AppInstallation {
  public:
    std::string version() override { return "0.0.0-sim"; }
    std::string executableFolder() override { return "/nonexistent"; }
    std::string resourceFolder() override { return "/nonexistent"; }
    std::string osVersion() override { return "Simulated Linux"; }
};

// Everything of one run, built in dependency order and torn down in reverse.
class Simulation {
  public:
    Simulation(const Scenario& scenario, std::ostream& out)
        : scenario_(scenario),
          output_(out, runtime_.start(), [this] { return runtime_.now(); }),
          overlayWindows_(output_),
          desktop_(runtime_.clock()) {
        runtime_.setBeforeTimeMoves([this] { output_.flushLogs(); });
    }

    void run() {
        setUpDesktop();
        setUpServices();
        startModel();
        runtime_.settle();
        for (std::size_t i = 0; i < scenario_.events.size(); ++i) {
            const ScenarioEvent& event = scenario_.events[i];
            if (event.at > scenario_.until) break;
            runtime_.advanceTo(at(event.at));
            apply(event, i);
            runtime_.settle();
        }
        runtime_.advanceTo(at(scenario_.until));
        output_.close();
        stop();
    }

  private:
    TimePoint at(std::int64_t ms) const { return runtime_.start() + std::chrono::milliseconds(ms); }

    Point screenPoint(Point topLeft) const {
        return {topLeft.x, scenario_.display.height - topLeft.y};
    }

    void setUpDesktop() {
        const Size display = scenario_.display;
        const Rect frame{0, 0, display.width, display.height};
        windows_.setScreens({ScreenInfo{frame, frame, 1.0}});
        windows_.setMainDisplay(
            SimWindowSystem::solidImage(static_cast<int>(display.width),
                                        static_cast<int>(display.height), 236, 236, 236),
            display);
        windows_.setPrimaryScreenScale(1.0);
        windows_.setPointerLocation(screenPoint(scenario_.pointer));
        if (scenario_.screen) showScreen(*scenario_.screen);
    }

    // Makes `screen` the frontmost application: a new process with one window.
    void showScreen(const ScenarioScreen& screen) {
        const std::int64_t pid = 1000 + static_cast<std::int64_t>(++screens_);
        RunningApplication app{
            pid, screen.appId.empty() ? std::nullopt : std::optional<std::string>(screen.appId),
            screen.appName};
        workspace_.setRunning({app});
        workspace_.setFrontmost(app);
        windows_.setWindows(std::vector<WindowInfo>{{pid, screen.window, 1, screen.title}});
        const int width = std::max(1, static_cast<int>(std::lround(screen.window.width)));
        const int height = std::max(1, static_cast<int>(std::lround(screen.window.height)));
        const auto shade = static_cast<std::uint8_t>(255 - (screens_ * 37) % 200);
        windows_.setWindowImage(1, SimWindowSystem::solidImage(width, height, shade, 250, 250));
        const AXElement application = ax_.addApplication(pid);
        const AXElement window = ax_.addWindow(application, screen.title, screen.window);
        for (const auto& element : screen.elements)
            ax_.addChild(window, element.role, element.label, element.frame);
    }

    void setUpServices() {
        const Scenario& s = scenario_;
        preferences_ = std::make_shared<SimPreferencesStore>();
        secrets_ = std::make_shared<SimSecretStore>();
        settings_ = std::make_shared<SettingsManager>(preferences_, secrets_);
        settings_->setOpenrouterKey(s.routerKey);
        if (s.signedIn) {
            settings_->setUserEmail("user@example.com");
            settings_->setAccessToken(ScenarioServer::accessToken());
            settings_->setRefreshToken("sim-refresh-token");
        }
        settings_->setCompanionEnabled(s.companion);
        settings_->setActModeEnabled(s.actMode);

        environment_.set("SUPABASE_URL", ScenarioServer::backendURL);
        environment_.set("SUPABASE_ANON_KEY", ScenarioServer::anonKey);
        server_ =
            std::make_shared<ScenarioServer>(output_, runtime_.clock(), s.replies, s.mappings);
        logger_ = SupabaseLogger::create(server_, settings_, runtime_.mainQueue(),
                                         std::make_shared<SimAppInstallation>(), BackendDefaults{},
                                         environment_);
        // Numbered, so that every run reports the same identifiers.
        logger_->setInteractionIdSource([count = 0]() mutable {
            char id[40];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++count);
            return std::string(id);
        });
        if (s.streamedSpeech) {
            speech_.setObserver([this](const std::string& event, std::size_t samples) {
                output_.emit({{"speech", event}, {"samples", samples}});
            });
        }
        transcriber_ =
            std::make_shared<Transcriber>(speech_, runtime_.mainQueue(), runtime_.clock());
        overlay_ =
            OverlayManager::create(runtime_.mainQueue(), windows_, workspace_, overlayWindows_);
        observeOverlay();

        Orchestrator::Services services{
            runtime_.mainQueue(),
            ax_,
            workspace_,
            windows_,
            audio_,
            settings_,
            transcriber_,
            logger_,
            overlay_,
            [permissions = s.permissions] { return permissions; },
            [this] { return makeRouter(); },
            [this] { return CloudModel::vision(*preferences_, environment_); },
            {}};
        Orchestrator::Probe probe;
        probe.onFlight = [this](Point target, const std::string& caption) {
            output_.emit({{"flight_to", ScenarioOutput::point(target)}, {"caption", caption}});
        };
        probe.onResultFeedback = [this](Point viewPoint, bool) {
            overlayWindows_.setResultPoint(viewPoint);
        };
        probe.onFeedbackRecorded = [this](const std::string& feedback) {
            output_.emit({{"feedback", feedback}});
        };
        orchestrator_ = Orchestrator::create(std::move(services), std::move(probe));
        orchestrator_->start();
    }

    std::shared_ptr<ReasoningRouter> makeRouter() {
        auto store = std::make_shared<MappingStore>(logger_, runtime_.clock());
        APIClient::Settings readers{
            [settings = settings_] { return settings->isAuthenticated(); },
            [settings = settings_] { return settings->accessToken(); },
            [settings = settings_] { return settings->openrouterKey(); },
            [] { return std::string("sim-device"); },
            [this] { return CloudModel::vision(*preferences_, environment_); },
            [this] { return CloudModel::httpReferer(environment_); }};
        auto client = std::make_unique<APIClient>(
            *server_, ScenarioServer::modelBaseURL, std::string(ScenarioServer::proxyURL),
            LiveAPIAuthProvider::forAuthClient(logger_->authPointer()), std::move(readers),
            [this] { return ScreenCapture::captureMainDisplay(desktop_); });
        return std::make_shared<ReasoningRouter>(std::move(client), std::move(store), desktop_,
                                                 runtime_.clock(),
                                                 ReasoningRouter::seededPick(kGreetingSeed));
    }

    void observeOverlay() {
        auto& companion = overlay_->companionManager();
        subscriptions_.push_back(overlay_->state.observe([this](const OverlayState& state) {
            const Line line = {{"overlay", caseName(state)},
                               {"text", std::holds_alternative<OverlayStates::Hidden>(state)
                                            ? Line(nullptr)
                                            : Line(textOf(state))}};
            if (line == lastOverlay_) return;
            lastOverlay_ = line;
            output_.emit(line);
        }));
        subscriptions_.push_back(overlay_->streamingText.observe([this](const std::string& text) {
            if (text == lastStreaming_) return;
            lastStreaming_ = text;
            output_.emit({{"streaming", text}});
        }));
        lastCompanion_ = companionLine();
        subscriptions_.push_back(
            companion.companionState.observe([this](const CompanionState&) { reportCompanion(); }));
        subscriptions_.push_back(
            companion.isActive.observe([this](const bool&) { reportCompanion(); }));
    }

    Line companionLine() const {
        auto& companion = overlay_->companionManager();
        const CompanionState state = companion.companionState.get();
        const auto* pointing = std::get_if<CompanionStates::Pointing>(&state);
        return {{"companion", caseName(state)},
                {"caption", pointing ? Line(pointing->caption) : Line(nullptr)},
                {"active", companion.isActive.get()}};
    }

    void reportCompanion() {
        Line line = companionLine();
        if (line == lastCompanion_) return;
        lastCompanion_ = line;
        output_.emit(line);
    }

    void startModel() {
        std::visit(
            [this](const auto& state) {
                using T = std::decay_t<decltype(state)>;
                auto& model = transcriber_->modelState();
                if constexpr (std::is_same_v<T, VoiceModels::Ready>) {
                    speech_.setDownloadProgress({1.0});
                    speech_.setStreaming(scenario_.streamedSpeech);
                    transcriber_->warmup();
                } else if constexpr (std::is_same_v<T, VoiceModels::Loading>) {
                    model.set(ModelStates::Loading{});
                } else if constexpr (std::is_same_v<T, VoiceModels::NotLoaded>) {
                    model.set(ModelStates::NotLoaded{});
                } else if constexpr (std::is_same_v<T, VoiceModels::Downloading>) {
                    model.set(ModelStates::Downloading{state.progress});
                } else {
                    model.set(ModelStates::Error{state.message});
                }
            },
            scenario_.voiceModel);
    }

    // Whether the release that ends the press at `index` hears anything at all.
    bool pressRecords(std::size_t index) const {
        for (std::size_t i = index + 1; i < scenario_.events.size(); ++i) {
            const auto kind = scenario_.events[i].kind;
            if (kind == ScenarioEvent::Kind::press) return true;
            if (kind == ScenarioEvent::Kind::release) return scenario_.events[i].speech.has_value();
        }
        return true;
    }

    void apply(const ScenarioEvent& event, std::size_t index) {
        using Kind = ScenarioEvent::Kind;
        switch (event.kind) {
            case Kind::press:
                // A release without speech recorded nothing: the microphone gives no input.
                audio_.setSampleRate(pressRecords(index) ? std::optional<double>(16000.0)
                                                         : std::nullopt);
                orchestrator_->handleHotkeyPressed();
                break;
            case Kind::release:
                if (event.speech) {
                    speech_.setResults({TranscriptionResult{*event.speech}});
                    // Half a second of a quiet tone, or of silence for "".
                    std::vector<float> samples(8000, 0.0f);
                    if (!event.speech->empty()) {
                        for (std::size_t i = 0; i < samples.size(); ++i)
                            samples[i] = 0.2f * static_cast<float>(std::sin(0.2 * double(i)));
                    }
                    audio_.push(samples);
                    runtime_.settle();
                }
                orchestrator_->handleHotkeyReleased();
                break;
            case Kind::cancel:
                orchestrator_->handleHotkeyCancel();
                break;
            case Kind::feedback:
                if (!overlayWindows_.tap(event.feedback) && overlay_->onFeedback)
                    overlay_->onFeedback(event.feedback);
                break;
            case Kind::actToggle:
                orchestrator_->handleActToggle();
                break;
            case Kind::companionToggle:
                orchestrator_->handleCompanionToggle();
                break;
            case Kind::pointer:
                windows_.setPointerLocation(screenPoint(event.to));
                break;
            case Kind::screen:
                showScreen(*event.screen);
                break;
        }
    }

    // Ends every task, then lets the workers finish on virtual time (nothing is reported).
    void stop() {
        orchestrator_->shutdown();
        subscriptions_.clear();
        for (int round = 0; round < 1000 && runtime_.liveWorkers() > 0; ++round) {
            runtime_.settle();
            const auto next = runtime_.nextDue();
            if (!next) break;
            runtime_.advanceTo(*next);
        }
        runtime_.settle();
    }

  public:
    ~Simulation() {
        subscriptions_.clear();
        orchestrator_.reset();
        overlay_.reset();
    }

    bool finished() const { return runtime_.liveWorkers() == 0; }

  private:
    const Scenario& scenario_;
    VirtualRuntime runtime_;
    ScenarioOutput output_;
    ScenarioOverlayWindows overlayWindows_;
    SimDesktop desktop_;
    SimAccessibility& ax_ = desktop_.accessibility();
    SimWorkspace& workspace_ = desktop_.workspace();
    SimWindowSystem& windows_ = desktop_.windowSystem();
    SimEventPoster& poster_ = desktop_.eventPoster();
    SimAudioInput& audio_ = desktop_.audioInput();
    SimSpeechProvider& speech_ = desktop_.speech();
    std::size_t screens_ = 0;
    std::shared_ptr<SimPreferencesStore> preferences_;
    std::shared_ptr<SimSecretStore> secrets_;
    std::shared_ptr<SettingsManager> settings_;
    MapEnvironment environment_;
    std::shared_ptr<ScenarioServer> server_;
    std::shared_ptr<SupabaseLogger> logger_;
    std::shared_ptr<Transcriber> transcriber_;
    std::shared_ptr<OverlayManager> overlay_;
    std::shared_ptr<Orchestrator> orchestrator_;
    std::vector<Subscription> subscriptions_;
    Line lastOverlay_ = {{"overlay", "hidden"}, {"text", nullptr}};
    std::string lastStreaming_;
    Line lastCompanion_;
};

}  // namespace

void runScenario(const Scenario& scenario, std::ostream& out) {
    auto simulation = std::make_unique<Simulation>(scenario, out);
    simulation->run();
    if (!simulation->finished()) {
        // A worker that would not end holds pointers into the simulation: leave it allocated.
        (void)simulation.release();
    }
}

}  // namespace nuvrel
