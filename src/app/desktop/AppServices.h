#pragma once
// The application's long-lived services built from the environment as at start-up: the .env
// merge first, then settings over the real stores, the shared HTTP session, the backend client
// (auth, logging, learned mappings when the backend is configured) and the router with its
// vision client. Used by the app and by nuvrel-cli's `ask`.

#include <memory>
#include <string>

#include "app/desktop/Desktop.h"
#include "backend/BackendConfig.h"
#include "backend/Environment.h"
#include "core/runtime/Clock.h"
#include "core/runtime/MainQueue.h"
#include "platform/HttpTransport.h"
#include "platform/PreferencesStore.h"
#include "platform/SecretStore.h"
#include "platform/SystemInfoPort.h"

namespace nuvrel {

class APIClient;
class MappingStore;
class ReasoningRouter;
class SettingsManager;
class SupabaseLogger;

struct AppServicesOptions {
    // The app stores NUVREL_OPENROUTER_KEY as the router key when none is stored; a one-off
    // command uses it for its own requests only and leaves the keyring alone.
    bool persistEnvironmentKey = true;
};

class AppServices {
  public:
    // Merges the .env file into the process environment, then builds every service. `desktop`,
    // `mainQueue` and `clock` must outlive the services.
    static std::unique_ptr<AppServices> open(DesktopPorts& desktop, MainQueue& mainQueue,
                                             const Clock& clock = SystemClock::shared(),
                                             AppServicesOptions options = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    SettingsManager& settings() { return *settings_; }
    SupabaseLogger& logger() { return *logger_; }
    ReasoningRouter& router() { return *router_; }
    APIClient& apiClient();
    bool backendConfigured() const;
    // The shared HTTP session (the speech engine's downloads use it too) and the preferences.
    HttpTransport& transport() { return *transport_; }
    PreferencesStore& preferences() { return *preferences_; }

    // The router key a request uses: the stored one, else NUVREL_OPENROUTER_KEY.
    std::string routerKey() const;

  private:
    AppServices() = default;

    std::shared_ptr<PreferencesStore> preferences_;
    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<DeviceIdentity> identity_;
    std::shared_ptr<AppBundle> bundle_;
    std::shared_ptr<SettingsManager> settings_;
    std::shared_ptr<HttpTransport> transport_;
    std::shared_ptr<SupabaseLogger> logger_;
    std::shared_ptr<MappingStore> mappingStore_;
    std::unique_ptr<ReasoningRouter> router_;
};

}  // namespace nuvrel
