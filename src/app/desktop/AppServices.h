#pragma once
// The application's long-lived services built from the environment as at start-up: the .env
// merge first, then settings over the real stores, the local store, the shared HTTP session,
// the backend client (auth, logging, learned mappings; the local store answers when no backend
// is configured and keeps what a configured one could not take yet) and the router with its
// vision client. Used by the app and by nuvrel-cli's `ask`, `feedback` and `history`.

#include <functional>
#include <memory>
#include <string>

#include "backend/BackendConfig.h"
#include "core/Environment.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainQueue.h"
#include "platform/DesktopPorts.h"
#include "platform/HttpTransport.h"
#include "platform/PreferencesStore.h"
#include "platform/SecretStore.h"
#include "platform/SystemInfoPort.h"
#include "ui/panel/AutoUpdater.h"

namespace nuvrel {

class APIClient;
class CurlHttpTransport;
class LocalStore;
class MappingStore;
class ReasoningRouter;
class SettingsManager;
class SupabaseLogger;

struct AppServicesOptions {
    // The app stores NUVREL_OPENROUTER_KEY as the router key when none is stored and the
    // router is the server in use; a one-off command uses it for its own requests to the
    // router only and leaves the keyring alone.
    bool persistEnvironmentKey = true;
    // Asked while a keyring call is awaited: true (the program is quitting) stops waiting.
    std::function<bool()> quitRequested = {};
};

class AppServices {
  public:
    // Merges the .env file into the process environment, then builds every service. `desktop`,
    // `mainQueue` and `clock` must outlive the services.
    static std::unique_ptr<AppServices> open(DesktopPorts& desktop, MainQueue& mainQueue,
                                             const Clock& clock = SystemClock::shared(),
                                             AppServicesOptions options = {});
    // The same without a desktop: everything but the router (router() and apiClient() must not
    // be called), for commands that only read or write records.
    static std::unique_ptr<AppServices> openRecords(MainQueue& mainQueue,
                                                    const Clock& clock = SystemClock::shared(),
                                                    AppServicesOptions options = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    SettingsManager& settings() { return *settings_; }
    SupabaseLogger& logger() { return *logger_; }
    ReasoningRouter& router() { return *router_; }
    MappingStore& mappingStore() { return *mappingStore_; }
    APIClient& apiClient();
    bool backendConfigured() const;
    // The shared HTTP session (the speech engine's downloads use it too) and the preferences.
    HttpTransport& transport();
    PreferencesStore& preferences() { return *preferences_; }
    // "Check for Updates" for this installation: its version, over the shared HTTP session.
    std::shared_ptr<AutoUpdater> makeUpdater() const;

    // Waits for the background writes started so far (backend requests, their follow-ups, the
    // outbox replay), so that a one-off command does not end before its record is written.
    void settle();

  private:
    AppServices() = default;

    std::shared_ptr<PreferencesStore> preferences_;
    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<DeviceIdentity> identity_;
    std::shared_ptr<AppInstallation> installation_;
    std::shared_ptr<SettingsManager> settings_;
    std::shared_ptr<LocalStore> local_;
    std::shared_ptr<CurlHttpTransport> transport_;
    std::shared_ptr<SupabaseLogger> logger_;
    std::shared_ptr<MappingStore> mappingStore_;
    std::unique_ptr<ReasoningRouter> router_;
    // NUVREL_OPENROUTER_KEY as it was at start-up (it is taken out of the environment then, so
    // no child inherits it); it goes to the router only.
    std::string environmentKey_;
};

}  // namespace nuvrel
