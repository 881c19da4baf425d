#pragma once
// The backend's REST tables: the interaction log, user rows, the shared learned mappings and
// bug reports. Writes are fire-and-forget (they run on the transport's background pool and
// end in log lines); the mapping read and the bug report block the calling task. Nothing here
// throws into the caller. The backend address and key are read from the environment (or the
// installed defaults) on every use; when either is empty every operation is a no-op.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/BackendConfig.h"
#include "backend/SettingsManager.h"
#include "backend/SupabaseAuthClient.h"
#include "core/runtime/MainQueue.h"
#include "platform/HttpTransport.h"
#include "platform/SystemInfoPort.h"

namespace nuvrel {

class SupabaseLogger : public std::enable_shared_from_this<SupabaseLogger> {
  public:
    struct TokenMetrics {
        std::int64_t promptTokens = 0;
        std::int64_t completionTokens = 0;
        std::int64_t totalTokens = 0;
        std::string model;
        std::string provider;
        std::optional<double> estimatedCostUSD;
    };

    struct InteractionContext {
        std::optional<std::string> appBundleId;
        std::optional<std::string> appName;
        std::optional<std::string> windowTitle;
        std::optional<std::string> appCategory;
        std::optional<std::string> browserUrl;
        bool isModal = false;
        std::optional<std::string> modalTitle;
        std::optional<std::string> elementLabel;
        std::optional<std::string> elementRole;
        std::optional<std::int64_t> elementCount;
        std::optional<bool> wasSnapped;
    };

    struct MappingRow {
        std::string elementLabel;
        std::optional<std::string> elementRole;
        std::int64_t goodCount = 0;
        std::int64_t badCount = 0;
        std::string queryPattern;
        bool operator==(const MappingRow&) const = default;
    };

    // `env` and `mainQueue` must outlive the logger and its background work. `app` gives the
    // version strings of the bug report.
    static std::shared_ptr<SupabaseLogger> create(std::shared_ptr<HttpTransport> session,
                                                  std::shared_ptr<SettingsManager> settings,
                                                  MainQueue& mainQueue,
                                                  std::shared_ptr<AppBundle> app,
                                                  BackendDefaults defaults,
                                                  const Environment& env = Environment::process());

    bool isConfigured() const { return config().isConfigured(); }
    SupabaseAuthClient& auth() { return *auth_; }
    const std::shared_ptr<SupabaseAuthClient>& authPointer() const { return auth_; }

    // Inserts an interaction row and returns its (lower-case UUID) id at once; absent when the
    // backend is not configured.
    std::optional<std::string> logInteraction(const std::string& question,
                                              const std::optional<std::string>& caption,
                                              std::optional<double> confidence,
                                              std::optional<std::int64_t> tier, bool isMultiStep,
                                              std::optional<std::int64_t> stepCount,
                                              const std::optional<InteractionContext>& context,
                                              const std::optional<TokenMetrics>& tokens);
    void submitFeedback(const std::string& id, const std::string& feedback);
    // Replaces the random identifiers of new interactions (a simulation that must repeat
    // exactly numbers them). Set before the first interaction is logged.
    void setInteractionIdSource(std::function<std::string()> next) { nextId_ = std::move(next); }
    void registerUser(const std::string& email, const std::string& authId);
    // Never throws: failures give an empty list.
    std::vector<MappingRow> fetchMappings(const std::string& appBundleId,
                                          const std::optional<std::string>& queryPattern,
                                          const CancelToken& token = CancelToken());
    void upsertMapping(const std::string& appBundleId, const std::string& queryPattern,
                       const std::string& elementLabel,
                       const std::optional<std::string>& elementRole);
    void incrementBadCount(const std::string& appBundleId, const std::string& queryPattern,
                           const std::string& elementLabel);
    // True when the backend accepted the report (a 2xx status).
    bool submitBugReport(const std::string& body, const CancelToken& token = CancelToken());

    // Blocks until the count increments started so far (each on its own task) have finished;
    // their requests themselves are on the transport's pool. For tests and shutdown.
    void waitIdle();

    SupabaseLogger(std::shared_ptr<HttpTransport> session,
                   std::shared_ptr<SettingsManager> settings, MainQueue& mainQueue,
                   std::shared_ptr<AppBundle> app, BackendDefaults defaults,
                   const Environment& env);

  private:
    BackendConfig config() const;
    std::string now() const;
    // The request of every table operation; absent when the URL is not usable.
    std::optional<HttpRequest> request(const BackendConfig& config, const std::string& method,
                                       const std::string& pathAndQuery, const nlohmann::json* body,
                                       const char* prefer, const std::string& bearer) const;
    void post(const std::string& path, const nlohmann::json& body);
    void patch(const std::string& pathAndQuery, const nlohmann::json& body);
    void write(const char* method, const std::string& pathAndQuery, const nlohmann::json& body);
    void incrementCount(const std::string& appBundleId, const std::string& queryPattern,
                        const std::string& elementLabel, bool good);

    struct Pending {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };

    std::shared_ptr<HttpTransport> session_;
    std::shared_ptr<SupabaseAuthClient> auth_;
    std::shared_ptr<SettingsManager> settings_;
    MainQueue& mainQueue_;
    std::shared_ptr<AppBundle> app_;
    BackendDefaults defaults_;
    const Environment& env_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    std::function<std::string()> nextId_;
};

}  // namespace nuvrel
