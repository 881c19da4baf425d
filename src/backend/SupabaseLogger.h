#pragma once
// The backend's REST tables: the interaction log, user rows, the shared learned mappings and
// bug reports. Writes are fire-and-forget (they run on the transport's background pool and
// end in log lines); the mapping read and the bug report block the calling task. Nothing here
// throws into the caller. The backend address and key are read from the environment (or the
// installed defaults) on every use.
//
// With a local store (the default in the app), the store keeps this machine's record whatever
// the backend does:
// - every interaction and its feedback are kept locally under the client-made id, so history
//   and feedback work without a backend;
// - no backend configured: learned mappings are read and voted locally (one vote is enough to
//   admit a mapping there, see mappingMinimumGoodVotes()), bug reports are kept locally;
// - backend configured: an interaction insert or feedback patch that fails on the transport,
//   with a 5xx, 408 or 429 is queued in the store's outbox and sent again, in order, at start
//   (replayOutbox()) and after the next successful write. A replayed insert answered 409 was
//   already delivered (the id is ours) and is dropped; the feedback patch sets a value and may
//   be repeated safely. Mapping votes are not queued: a count raised by a read and a write
//   cannot be repeated without the risk of counting a vote twice when only the answer was
//   lost, and the vote's evidence (the feedback on the interaction) is queued anyway.
// Without a local store and without a backend every operation is a no-op.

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
#include "platform/LocalStore.h"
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
        std::optional<std::string> appId;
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
                                                  std::shared_ptr<AppInstallation> app,
                                                  BackendDefaults defaults,
                                                  const Environment& env = Environment::process(),
                                                  std::shared_ptr<LocalStore> local = nullptr);

    bool isConfigured() const { return config().isConfigured(); }
    SupabaseAuthClient& auth() { return *auth_; }
    const std::shared_ptr<SupabaseAuthClient>& authPointer() const { return auth_; }

    // The local store, when there is one.
    const std::shared_ptr<LocalStore>& localStore() const { return local_; }

    // Inserts an interaction row and returns its (lower-case UUID) id at once; absent when the
    // backend is not configured and the interaction could not be kept locally either.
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
    std::vector<MappingRow> fetchMappings(const std::string& appId,
                                          const std::optional<std::string>& queryPattern,
                                          const CancelToken& token = CancelToken());
    void upsertMapping(const std::string& appId, const std::string& queryPattern,
                       const std::string& elementLabel,
                       const std::optional<std::string>& elementRole);
    void incrementBadCount(const std::string& appId, const std::string& queryPattern,
                           const std::string& elementLabel);
    // True when the backend accepted the report (a 2xx status).
    bool submitBugReport(const std::string& body, const CancelToken& token = CancelToken());
    // Keeps a report in the local store; returns where (the store's file), absent when it
    // could not be kept.
    std::optional<std::string> keepBugReportLocally(const std::string& body);

    // Votes a stored mapping needs before it answers: 3 on the shared backend table, 1 in the
    // local store, where only this user votes.
    std::int64_t mappingMinimumGoodVotes() const;

    // Forgets, in one step, the local history, the queued writes and the kept bug reports
    // (learned mappings stay); a replay under way sends nothing more.
    bool clearHistory();

    // Sends the queued writes again, oldest first, on a task of its own; returns at once.
    void replayOutbox();

    // Blocks until the count increments started so far (each on its own task) have finished;
    // their requests themselves are on the transport's pool. For tests and shutdown.
    void waitIdle();

    SupabaseLogger(std::shared_ptr<HttpTransport> session,
                   std::shared_ptr<SettingsManager> settings, MainQueue& mainQueue,
                   std::shared_ptr<AppInstallation> app, BackendDefaults defaults,
                   const Environment& env, std::shared_ptr<LocalStore> local = nullptr);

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
    // A write that is queued in the outbox when it cannot be delivered now. `key` is the
    // interaction it belongs to: a write behind a queued one of the same interaction is queued
    // too, so the two reach the backend in order.
    void writeKept(const char* method, const std::string& pathAndQuery, const nlohmann::json& body,
                   const std::string& key);
    void queue(const OutboxEntry& entry, const std::string& reason);
    // The signed-in account's subject, "" when anonymous (no token, or one without a subject).
    std::string account() const;
    void drainOutbox(const CancelToken& token);
    // Counts background work for waitIdle(); `work` runs on a task of its own.
    void runTask(std::function<void(SupabaseLogger&, const CancelToken&)> work);
    void incrementCount(const std::string& appId, const std::string& queryPattern,
                        const std::string& elementLabel, bool good);

    struct Pending {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool replaying = false;
        bool replayAgain = false;
    };

    std::shared_ptr<HttpTransport> session_;
    std::shared_ptr<SupabaseAuthClient> auth_;
    std::shared_ptr<SettingsManager> settings_;
    MainQueue& mainQueue_;
    std::shared_ptr<AppInstallation> app_;
    BackendDefaults defaults_;
    const Environment& env_;
    std::shared_ptr<LocalStore> local_;
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
    std::function<std::string()> nextId_;
};

}  // namespace nuvrel
