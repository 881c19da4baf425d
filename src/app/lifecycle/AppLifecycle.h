#pragma once
// The running application's launch sequence and its tray panel actions: the orchestrator,
// the overlay, the hotkeys over the event tap, the permission and readiness lines, the two
// warm-ups and the panel that opens by itself when setup is needed.

#include <filesystem>
#include <functional>
#include <memory>

#include "app/Orchestrator.h"
#include "app/desktop/AppServices.h"
#include "app/lifecycle/StatusPanel.h"
#include "platform/AudioInputPort.h"
#include "platform/DesktopPorts.h"
#include "platform/EventTapPort.h"
#include "platform/OverlayWindowPort.h"
#include "platform/SpeechEngine.h"
#include "ui/panel/PermissionGuide.h"
#include "voice/HotkeyManager.h"
#include "voice/Transcriber.h"

namespace nuvrel {

class AppLifecycle {
  public:
    static constexpr double panelAutoOpenDelaySeconds = 0.5;

    struct Parts {
        DesktopPorts& desktop;
        EventTapPort& eventTap;
        AudioInputPort& audioInput;
        MainQueue& mainQueue;
        // Receives the recorder's and the transcriber's files; removed by the caller at exit.
        std::filesystem::path temporaryFolder;
        // Builds the speech engine provider once the services (and their transport) exist.
        std::function<std::unique_ptr<SpeechEngineProvider>(AppServices&)> makeSpeechProvider;
        std::function<std::shared_ptr<PermissionPort>()> makePermissions;
    };

    explicit AppLifecycle(Parts parts);
    // shutdown(), then the rest goes.
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    // The launch sequence, on the main thread. `makePanel` creates the tray item and its
    // panel; `makeOverlayWindows` the overlay's windows (both in launch order).
    void start(const std::function<std::unique_ptr<StatusPanel>(AppLifecycle&)>& makePanel,
               const std::function<OverlayWindowPort&()>& makeOverlayWindows);

    // Quitting: the hotkeys and the tap go, recording stops, the panel closes and every task
    // the orchestrator and the transcriber run is cancelled. The services stay until the
    // destructor, for the workers still returning. Safe to call twice.
    void shutdown();

    void togglePanel();
    void closePanel();
    // Shows the panel unless it is already shown (a second start of the program asks this).
    void openPanel();
    // The panel's setup finished: onboarding done, the tap installed again, the panel closed.
    void handleSetupComplete();
    // A verb of the control command, decided by the hotkey monitor as its keys are.
    void control(HotkeyVerb verb);

    SettingsManager& settings() { return services_->settings(); }
    SupabaseLogger& supabaseLogger() { return services_->logger(); }
    PermissionGuide& permissionGuide() { return *permissionGuide_; }
    Transcriber& transcriber() { return *transcriber_; }
    // The shared HTTP session (the panel's model test sends through it).
    HttpTransport& transport() { return services_->transport(); }
    std::shared_ptr<AutoUpdater> makeUpdater() const { return services_->makeUpdater(); }
    // For the panel, which shares these with the orchestrator.
    std::shared_ptr<Transcriber> transcriberPointer() const { return transcriber_; }
    std::shared_ptr<PermissionGuide> permissionGuidePointer() const { return permissionGuide_; }
    std::shared_ptr<SupabaseLogger> supabaseLoggerPointer() {
        return std::shared_ptr<SupabaseLogger>(std::shared_ptr<void>(), &services_->logger());
    }
    std::shared_ptr<OverlayManager> overlayManager() const { return overlayManager_; }

  private:
    // The desktop's accessibility port, with trust answered by the permission check of the
    // moment (the session's switch may be turned on while the program runs).
    class LiveTrust final : public AccessibilityPort {
      public:
        LiveTrust(AccessibilityPort& port, PermissionGuide& guide) : port_(port), guide_(guide) {}
        bool isProcessTrusted() override {
            return guide_.isGranted(PermissionGuide::Step::accessibility);
        }
        AXElement applicationElement(std::int64_t pid) override {
            return port_.applicationElement(pid);
        }
        std::optional<AccessibleNode> readNode(const AXElement& element) override {
            return port_.readNode(element);
        }

      private:
        AccessibilityPort& port_;
        PermissionGuide& guide_;
    };

    void setupHotkeys();
    // The chosen combinations and the toggle switch, as the settings hold them now.
    void applyHotkeySettings();
    void logReadiness();
    void scheduleAutoOpen();

    Parts parts_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<SpeechEngineProvider> speechProvider_;
    std::shared_ptr<Transcriber> transcriber_;
    std::shared_ptr<PermissionGuide> permissionGuide_;
    std::unique_ptr<LiveTrust> trust_;
    std::unique_ptr<StatusPanel> panel_;
    std::shared_ptr<OverlayManager> overlayManager_;
    std::shared_ptr<Orchestrator> orchestrator_;
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    Subscription hotkeySettings_;
    TaskHandle transcriberWarmup_;
    Timer autoOpenTimer_;
};

}  // namespace nuvrel
