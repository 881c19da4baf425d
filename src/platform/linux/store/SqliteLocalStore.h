#pragma once
// The local store in one SQLite file (default $XDG_DATA_HOME/nuvrel/nuvrel.db, else
// ~/.local/share/nuvrel/nuvrel.db), readable by its owner only (0600, the journal files too).
//
// - WAL journal and full syncs: a writer killed at any moment leaves a file that opens with
//   every committed transaction.
// - Every write is one BEGIN IMMEDIATE transaction on one connection that a mutex serializes,
//   so this process has one writer; other processes (nuvrel-cli beside the app) wait a short
//   busy timeout and then give up with a log line instead of blocking a question.
// - The schema carries a version (PRAGMA user_version) and is brought up to date step by step
//   when opened. A file written by a newer version is left untouched and not used.
// - A file that is not a database or is damaged is logged, kept aside as "<name>.corrupt" and
//   replaced by a fresh one, at open or when a statement finds the damage later.
// - A failed open is retried by the next operation, so a store that was locked at start-up
//   works once the lock is gone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/LocalStore.h"

namespace nuvrel {

namespace sqlite {
class Database;
}

class SqliteLocalStore final : public LocalStore {
  public:
    struct Options {
        // Writes that would grow the file beyond this fail like writes to a full disk, so a
        // runaway never fills the user's disk.
        std::int64_t maxBytes = 256LL * 1024 * 1024;
        // How long a write waits for another process's transaction before giving up.
        int busyTimeoutMs = 250;
    };

    // The schema version this build writes.
    static constexpr int kSchemaVersion = 3;

    explicit SqliteLocalStore(std::filesystem::path file = defaultPath());
    SqliteLocalStore(std::filesystem::path file, Options options);
    ~SqliteLocalStore() override;

    static std::filesystem::path defaultPath();

    std::string location() const override { return file_.string(); }
    // Whether the file is open and usable now (it is opened again when needed).
    bool isOpen();

    bool addInteraction(const LocalInteraction& interaction) override;
    bool setFeedback(const std::string& id, const std::string& feedback) override;
    std::optional<LocalInteraction> interaction(const std::string& id) override;
    std::vector<LocalInteraction> recentInteractions(std::size_t limit) override;
    bool clearHistory() override;

    std::vector<LocalMappingRow> mappings(const std::string& appId) override;
    bool confirmMapping(const std::string& appId, const std::string& queryPattern,
                        const std::string& elementLabel,
                        const std::optional<std::string>& elementRole,
                        const std::string& time) override;
    bool rejectMapping(const std::string& appId, const std::string& queryPattern,
                       const std::string& elementLabel) override;

    bool keepBugReport(const std::string& body, const std::string& time) override;

    std::optional<std::int64_t> enqueue(const OutboxEntry& entry) override;
    std::vector<OutboxEntry> outbox() override;
    bool hasQueued(const std::string& key) override;
    bool removeFromOutbox(std::int64_t id) override;

  private:
    // Runs `work` on the open database under the mutex; failures are logged under `what` and
    // give `fallback`.
    template <class F, class R>
    R guarded(const char* what, R fallback, F&& work);
    bool ensureOpen();
    void open();
    void keepAside();

    std::filesystem::path file_;
    Options options_;
    std::mutex mutex_;
    std::unique_ptr<sqlite::Database> db_;
    bool newerSchema_ = false;
};

}  // namespace nuvrel
