#include "app/lifecycle/AppLifecycle.h"

#include "app/lifecycle/ShutdownSignals.h"
#include "backend/SettingsManager.h"
#include "backend/SupabaseLogger.h"
#include "core/Log.h"
#include "core/runtime/Time.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/ReasoningRouter.h"
#include "ui/OverlayManager.h"

namespace nuvrel {

namespace {

// A reference to something the lifecycle owns for longer than every user of the pointer.
template <class T>
std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

}  // namespace

AppLifecycle::AppLifecycle(Parts parts) : parts_(std::move(parts)) {}

AppLifecycle::~AppLifecycle() {
    shutdown();
}

void AppLifecycle::shutdown() {
    autoOpenTimer_.cancel();
    hotkeySettings_.reset();
    hotkeyManager_.reset();
    if (orchestrator_) orchestrator_->shutdown();
    orchestrator_.reset();
    transcriberWarmup_.cancel();
    if (panel_) panel_->close();
    panel_.reset();
}

void AppLifecycle::start(
    const std::function<std::unique_ptr<StatusPanel>(AppLifecycle&)>& makePanel,
    const std::function<OverlayWindowPort&()>& makeOverlayWindows) {
    nvLog(LogLevel::info, LogCategory::app, "App launched");
    // The .env merge and the environment's router key (stored when none is) happen first.
    services_ = AppServices::open(parts_.desktop, parts_.mainQueue, parts_.mainQueue.clock(),
                                  {.quitRequested = ShutdownSignals::requested});
    speechProvider_ = parts_.makeSpeechProvider(*services_);
    transcriber_ = std::make_shared<Transcriber>(*speechProvider_, parts_.mainQueue,
                                                 parts_.mainQueue.clock(), parts_.temporaryFolder);
    permissionGuide_ = std::make_shared<PermissionGuide>(parts_.makePermissions());
    trust_ = std::make_unique<LiveTrust>(parts_.desktop.accessibility(), *permissionGuide_);

    panel_ = makePanel(*this);

    overlayManager_ = OverlayManager::create(parts_.mainQueue, parts_.desktop.windowSystem(),
                                             parts_.desktop.workspace(), makeOverlayWindows());
    auto* services = services_.get();
    auto guide = permissionGuide_;
    orchestrator_ = Orchestrator::create(Orchestrator::Services{
        parts_.mainQueue,
        parts_.desktop.accessibility(),
        parts_.desktop.workspace(),
        parts_.desktop.windowSystem(),
        parts_.audioInput,
        SettingsManager::sharedPointer(),
        transcriber_,
        borrowed(services_->logger()),
        overlayManager_,
        [guide] { return guide->allGranted(); },
        [services] { return borrowed(services->router()); },
        [services] { return CloudModel::vision(services->preferences()); },
        parts_.temporaryFolder,
    });

    setupHotkeys();
    // The overlay's callbacks and the companion setting, whose current value applies at once.
    orchestrator_->start();

    nvLog(LogLevel::info, LogCategory::app, "Accessibility trusted: %s",
          trust_->isProcessTrusted() ? "true" : "false");
    nvLog(LogLevel::info, LogCategory::app, "Screen capture access: %s",
          permissionGuide_->isGranted(PermissionGuide::Step::screenRecording) ? "true" : "false");

    services_->apiClient().warmup();
    transcriberWarmup_ = transcriber_->warmup();

    logReadiness();
    scheduleAutoOpen();
}

void AppLifecycle::setupHotkeys() {
    auto weak = std::weak_ptr<Orchestrator>(orchestrator_);
    auto call = [weak](void (Orchestrator::*member)()) {
        return [weak, member] {
            if (auto self = weak.lock()) ((*self).*member)();
        };
    };
    hotkeyManager_ = std::make_unique<HotkeyManager>(parts_.eventTap, *trust_, parts_.mainQueue,
                                                     HotkeyManager::Callbacks{
                                                         call(&Orchestrator::handleHotkeyPressed),
                                                         call(&Orchestrator::handleHotkeyReleased),
                                                         call(&Orchestrator::handleHotkeyCancel),
                                                         call(&Orchestrator::handleCompanionToggle),
                                                         call(&Orchestrator::handleActToggle),
                                                         call(&Orchestrator::handleListenTimeLimit),
                                                     });
    applyHotkeySettings();
    using Setting = SettingsManager::Setting;
    hotkeySettings_ = services_->settings().observe([this](Setting which) {
        if (which == Setting::toggleToTalk || which == Setting::talkHotkey ||
            which == Setting::companionHotkey || which == Setting::actHotkey)
            applyHotkeySettings();
    });
}

void AppLifecycle::applyHotkeySettings() {
    if (!hotkeyManager_) return;
    auto& settings = services_->settings();
    const auto bindings = HotkeyCombos::fromStored(
        settings.talkHotkey(), settings.companionHotkey(), settings.actHotkey());
    hotkeyManager_->setBindings(bindings);
    hotkeyManager_->setToggleMode(settings.toggleToTalk());
    nvLog(LogLevel::info, LogCategory::app, "Hotkeys: talk %s (%s), companion %s, act mode %s",
          HotkeyCombos::format(bindings.talk).c_str(), settings.toggleToTalk() ? "toggle" : "hold",
          HotkeyCombos::format(bindings.companion).c_str(),
          HotkeyCombos::format(bindings.act).c_str());
}

void AppLifecycle::control(HotkeyVerb verb) {
    if (hotkeyManager_) hotkeyManager_->control(verb);
}

void AppLifecycle::logReadiness() {
    auto& settings = services_->settings();
    if (settings.isAuthenticated() && settings.isConfigured()) {
        nvLog(LogLevel::info, LogCategory::app, "Ready — authenticated + API configured");
    } else if (settings.isAuthenticated()) {
        nvLog(LogLevel::info, LogCategory::app, "Authenticated but no API key");
    } else if (settings.isConfigured()) {
        nvLog(LogLevel::info, LogCategory::app, "Ready — own model configured");
    } else {
        nvLog(LogLevel::info, LogCategory::app, "Not authenticated — waiting for user to sign in");
    }
}

void AppLifecycle::scheduleAutoOpen() {
    auto& settings = services_->settings();
    bool open = false;
    // A model of the user's own stands in for an account: no account screen is needed then.
    if (!settings.isConfigured()) {
        open = true;
    } else if (Environment::process().get("NUVREL_FORCE_SETUP") ||
               !permissionGuide_->allGranted()) {
        settings.setHasCompletedOnboarding(false);
        open = true;
    }
    if (!open) return;
    autoOpenTimer_ = parts_.mainQueue.postAfter(fromSeconds(panelAutoOpenDelaySeconds),
                                                [this] { togglePanel(); });
}

void AppLifecycle::togglePanel() {
    if (!panel_) return;
    if (panel_->isShown()) {
        closePanel();
    } else {
        panel_->show();
    }
}

void AppLifecycle::closePanel() {
    if (panel_) panel_->close();
}

void AppLifecycle::openPanel() {
    if (panel_ && !panel_->isShown()) panel_->show();
}

void AppLifecycle::handleSetupComplete() {
    nvLog(LogLevel::info, LogCategory::app,
          "Setup complete — permissions granted, onboarding done");
    services_->settings().setHasCompletedOnboarding(true);
    permissionGuide_->setGuideCompleted(true);
    if (hotkeyManager_) {
        if (hotkeyManager_->hasEventTap()) hotkeyManager_->dropEventTap();
        // Accessibility may have been switched on only now.
        hotkeyManager_->setupEventTap();
    }
    closePanel();
}

}  // namespace nuvrel
