#include "app/desktop/AppServices.h"

#include <filesystem>

#include "backend/EnvLoader.h"
#include "backend/SettingsManager.h"
#include "backend/SupabaseLogger.h"
#include "core/Log.h"
#include "platform/DeadlineSecretStore.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/InstalledApp.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "platform/linux/store/MachineDeviceIdentity.h"
#include "platform/linux/store/PrivateFileReader.h"
#include "platform/linux/store/SqliteLocalStore.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/MappingStore.h"
#include "reasoning/ReasoningRouter.h"
#include "screen/ScreenCapture.h"

namespace nuvrel {

namespace {

constexpr const char* kEnvironmentKey = "NUVREL_OPENROUTER_KEY";
// How long one keyring call may hold start-up or the panel. A working Secret Service answers
// in milliseconds (its first start by D-Bus activation in well under a second); one that
// waits on an unlock prompt nobody sees never does.
constexpr auto kKeyringDeadline = std::chrono::seconds(2);

}  // namespace

std::unique_ptr<AppServices> AppServices::openRecords(MainQueue& mainQueue, const Clock& clock,
                                                      AppServicesOptions options) {
    std::unique_ptr<AppServices> s(new AppServices());
    auto installation = std::make_shared<InstalledApp>();
    s->installation_ = installation;
    // Before anything reads a setting, as at start-up.
    EnvLoader::load(EnvLoader::candidates(installation->executableFolder(),
                                          FilePreferencesStore::defaultPath().parent_path(),
                                          installation->developmentSourceFolder()),
                    readPrivateFile);

    s->preferences_ = std::make_shared<FilePreferencesStore>();
    s->secrets_ = std::make_shared<DeadlineSecretStore>(
        std::make_shared<LibsecretSecretStore>(), clock, kKeyringDeadline, options.quitRequested);
    s->identity_ = std::make_shared<MachineDeviceIdentity>();
    s->settings_ = std::make_shared<SettingsManager>(s->preferences_, s->secrets_);
    SettingsManager::installShared(s->settings_);
    // Read once, then removed: the environment is inherited by every program we start.
    s->environmentKey_ = Environment::process().nonEmpty(kEnvironmentKey).value_or("");
    Environment::process().unset(kEnvironmentKey);
    if (options.persistEnvironmentKey) s->settings_->adoptEnvironmentKey(s->environmentKey_);

    s->transport_ = std::make_shared<CurlHttpTransport>();
    const auto defaults = BackendDefaults::load(
        std::filesystem::path(s->installation_->resourceFolder()) / BackendDefaults::kFileName);
    s->local_ = std::make_shared<SqliteLocalStore>();
    s->logger_ = SupabaseLogger::create(s->transport_, s->settings_, mainQueue, s->installation_,
                                        defaults, Environment::process(), s->local_);
    // Writes a backend could not take before go out first.
    s->logger_->replayOutbox();
    // Learned mappings (Tier 0) live in the backend when one is configured, else locally.
    s->mappingStore_ = std::make_shared<MappingStore>(s->logger_, clock);
    return s;
}

std::unique_ptr<AppServices> AppServices::open(DesktopPorts& desktop, MainQueue& mainQueue,
                                               const Clock& clock, AppServicesOptions options) {
    auto s = openRecords(mainQueue, clock, options);
    const auto defaults = BackendDefaults::load(
        std::filesystem::path(s->installation_->resourceFolder()) / BackendDefaults::kFileName);

    auto settings = APIClient::liveSettings(*s->settings_, *s->preferences_, *s->identity_,
                                            Environment::process(), s->environmentKey_);
    auto proxy = CloudModel::proxyEndpoint(
        BackendConfig::current(Environment::process(), defaults).supabaseUrl);
    auto apiClient = std::make_unique<APIClient>(
        *s->transport_, CloudModel::routerBaseURL(), std::move(proxy),
        LiveAPIAuthProvider::forAuthClient(s->logger_->authPointer()), std::move(settings),
        [&desktop] { return ScreenCapture::captureMainDisplay(desktop); },
        APIClientOptions{.requestTimeoutSeconds = CloudModel::requestTimeoutSeconds()});
    s->router_ =
        std::make_unique<ReasoningRouter>(std::move(apiClient), s->mappingStore_, desktop, clock);
    return s;
}

AppServices::~AppServices() {
    // The router's client sends through the transport: it goes first.
    router_.reset();
    mappingStore_.reset();
}

APIClient& AppServices::apiClient() {
    return router_->apiClient();
}

void AppServices::settle() {
    // A completion may start a follow-up (a 409 increment, a replay): wait until both are quiet.
    for (int round = 0; round < 3; ++round) {
        transport_->waitIdle();
        logger_->waitIdle();
    }
}

bool AppServices::backendConfigured() const {
    return logger_->isConfigured();
}

HttpTransport& AppServices::transport() {
    return *transport_;
}

std::shared_ptr<AutoUpdater> AppServices::makeUpdater() const {
    return std::make_shared<AutoUpdater>(transport_, installation_->version());
}

}  // namespace nuvrel
