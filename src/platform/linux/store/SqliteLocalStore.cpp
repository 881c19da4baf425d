#include "platform/linux/store/SqliteLocalStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "core/Log.h"
#include "platform/linux/store/Sqlite.h"
#include "platform/linux/store/UserFolders.h"

namespace nuvrel {
namespace {

using sqlite::Database;
using sqlite::SqliteError;
using sqlite::Statement;
using sqlite::Transaction;

// Step n brings a file from version n - 1 to version n. Steps are never edited once released;
// a change of the schema is a new step.
constexpr std::array<const char*, SqliteLocalStore::kSchemaVersion> kMigrations = {
    // 1: history and learned mappings.
    R"(CREATE TABLE interactions (
           seq INTEGER PRIMARY KEY AUTOINCREMENT,
           id TEXT NOT NULL UNIQUE,
           created_at TEXT NOT NULL,
           app_bundle_id TEXT,
           question TEXT NOT NULL,
           caption TEXT,
           tier INTEGER,
           feedback TEXT);
       CREATE TABLE mappings (
           app_bundle_id TEXT NOT NULL,
           query_pattern TEXT NOT NULL,
           element_label TEXT NOT NULL,
           element_role TEXT,
           good_count INTEGER NOT NULL DEFAULT 0,
           bad_count INTEGER NOT NULL DEFAULT 0,
           last_confirmed_at TEXT,
           PRIMARY KEY (app_bundle_id, query_pattern, element_label));)",
    // 2: the resolved element of an interaction (feedback needs it), the outbox, bug reports.
    R"(ALTER TABLE interactions ADD COLUMN element_label TEXT;
       ALTER TABLE interactions ADD COLUMN element_role TEXT;
       CREATE TABLE outbox (
           id INTEGER PRIMARY KEY AUTOINCREMENT,
           key TEXT NOT NULL,
           method TEXT NOT NULL,
           path TEXT NOT NULL,
           body TEXT NOT NULL);
       CREATE INDEX outbox_key ON outbox (key);
       CREATE TABLE bug_reports (
           id INTEGER PRIMARY KEY AUTOINCREMENT,
           created_at TEXT NOT NULL,
           body TEXT NOT NULL);)",
    // 3: where and as whom each queued write goes. Rows queued before stay NULL: their
    // backend and account are unknown, so they are dropped rather than sent.
    R"(ALTER TABLE outbox ADD COLUMN backend TEXT;
       ALTER TABLE outbox ADD COLUMN account TEXT;)",
};

constexpr const char* kInteractionColumns =
    "id, created_at, app_bundle_id, question, caption, tier, element_label, element_role, "
    "feedback";

LocalInteraction readInteraction(const Statement& s) {
    return LocalInteraction{s.text(0),         s.text(1),         s.optionalText(2),
                            s.text(3),         s.optionalText(4), s.optionalInteger(5),
                            s.optionalText(6), s.optionalText(7), s.optionalText(8)};
}

// The file exists and only its owner can read it before SQLite opens it; SQLite gives its
// journal files the same mode.
void prepareFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file.parent_path(), ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        ::chmod(file.parent_path().c_str(), 0700);
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::chmod(file.c_str(), 0600);
}

void renameIfPresent(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
}

}  // namespace

std::filesystem::path SqliteLocalStore::defaultPath() {
    return userFolder("XDG_DATA_HOME", ".local/share") / "nuvrel" / "nuvrel.db";
}

SqliteLocalStore::SqliteLocalStore(std::filesystem::path file)
    : SqliteLocalStore(std::move(file), Options{}) {}

SqliteLocalStore::SqliteLocalStore(std::filesystem::path file, Options options)
    : file_(std::move(file)), options_(options) {
    std::lock_guard lock(mutex_);
    ensureOpen();
}

SqliteLocalStore::~SqliteLocalStore() = default;

bool SqliteLocalStore::isOpen() {
    std::lock_guard lock(mutex_);
    return ensureOpen();
}

void SqliteLocalStore::open() {
    prepareFile(file_);
    auto db = std::make_unique<Database>(file_.string());
    db->setBusyTimeout(options_.busyTimeoutMs);
    // Reading the mode is the first access to the file: a file that is no database fails here.
    if (db->textOf("PRAGMA journal_mode=WAL").value_or("") != "wal") {
        throw SqliteError(SQLITE_BUSY, "could not switch to the WAL journal");
    }
    db->exec("PRAGMA synchronous=FULL");
    const auto pageSize = std::stoll(db->textOf("PRAGMA page_size").value_or("4096"));
    db->exec("PRAGMA max_page_count=" + std::to_string(options_.maxBytes / pageSize));
    if (const auto check = db->textOf("PRAGMA quick_check"); check != "ok") {
        throw SqliteError(SQLITE_CORRUPT, check.value_or("damaged"));
    }

    const int version = static_cast<int>(std::stoll(db->textOf("PRAGMA user_version").value()));
    if (version > kSchemaVersion) {
        newerSchema_ = true;
        nvLog(LogLevel::info, LogCategory::store,
              "Local store %s has schema version %d, newer than this build's %d; not "
              "used",
              file_.c_str(), version, kSchemaVersion);
        return;
    }
    for (int next = version + 1; next <= kSchemaVersion; ++next) {
        Transaction t(*db);
        db->exec(kMigrations[static_cast<std::size_t>(next - 1)]);
        db->exec("PRAGMA user_version=" + std::to_string(next));
        t.commit();
    }
    db_ = std::move(db);
}

void SqliteLocalStore::keepAside() {
    db_.reset();
    const std::string aside = file_.string() + ".corrupt";
    renameIfPresent(file_, aside);
    renameIfPresent(file_.string() + "-wal", aside + "-wal");
    std::error_code ec;
    std::filesystem::remove(file_.string() + "-shm", ec);
}

bool SqliteLocalStore::ensureOpen() {
    if (db_) return true;
    if (newerSchema_) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            open();
            return db_ != nullptr;
        } catch (const SqliteError& e) {
            db_.reset();
            if (e.isCorruption() && attempt == 0) {
                keepAside();
                nvLog(LogLevel::warning, LogCategory::store,
                      "Local store %s is unreadable (%s); kept aside as %s.corrupt and "
                      "started afresh",
                      file_.c_str(), e.what(), file_.c_str());
                continue;
            }
            nvLog(LogLevel::warning, LogCategory::store, "Local store %s could not be opened: %s",
                  file_.c_str(), e.what());
            return false;
        } catch (const std::exception& e) {
            db_.reset();
            nvLog(LogLevel::warning, LogCategory::store, "Local store %s could not be opened: %s",
                  file_.c_str(), e.what());
            return false;
        }
    }
    return false;
}

template <class F, class R>
R SqliteLocalStore::guarded(const char* what, R fallback, F&& work) {
    std::lock_guard lock(mutex_);
    if (!ensureOpen()) return fallback;
    try {
        return work(*db_);
    } catch (const SqliteError& e) {
        nvLog(LogLevel::warning, LogCategory::store, "Local store: %s failed: %s", what, e.what());
        if (e.isCorruption()) {
            keepAside();
            nvLog(LogLevel::warning, LogCategory::store,
                  "Local store %s is damaged; kept aside as %s.corrupt and started "
                  "afresh",
                  file_.c_str(), file_.c_str());
        }
    } catch (const std::exception& e) {
        nvLog(LogLevel::warning, LogCategory::store, "Local store: %s failed: %s", what, e.what());
    }
    return fallback;
}

bool SqliteLocalStore::addInteraction(const LocalInteraction& i) {
    return guarded("saving an interaction", false, [&](Database& db) {
        Transaction t(db);
        Statement(db,
                  "INSERT OR IGNORE INTO interactions (id, created_at, app_bundle_id, question, "
                  "caption, tier, element_label, element_role, feedback) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, i.id)
            .bind(2, i.time)
            .bind(3, i.appId)
            .bind(4, i.question)
            .bind(5, i.caption)
            .bind(6, i.tier)
            .bind(7, i.elementLabel)
            .bind(8, i.elementRole)
            .bind(9, i.feedback)
            .run();
        t.commit();
        return true;
    });
}

bool SqliteLocalStore::setFeedback(const std::string& id, const std::string& feedback) {
    return guarded("saving feedback", false, [&](Database& db) {
        Transaction t(db);
        Statement(db, "UPDATE interactions SET feedback = ? WHERE id = ?")
            .bind(1, feedback)
            .bind(2, id)
            .run();
        const bool found = db.changes() > 0;
        t.commit();
        return found;
    });
}

std::optional<LocalInteraction> SqliteLocalStore::interaction(const std::string& id) {
    return guarded("reading an interaction", std::optional<LocalInteraction>(),
                   [&](Database& db) -> std::optional<LocalInteraction> {
                       Statement s(db, (std::string("SELECT ") + kInteractionColumns +
                                        " FROM interactions WHERE id = ?")
                                           .c_str());
                       s.bind(1, id);
                       if (!s.step()) return std::nullopt;
                       return readInteraction(s);
                   });
}

std::vector<LocalInteraction> SqliteLocalStore::recentInteractions(std::size_t limit) {
    return guarded("reading the history", std::vector<LocalInteraction>(), [&](Database& db) {
        Statement s(db, (std::string("SELECT ") + kInteractionColumns +
                         " FROM interactions ORDER BY seq DESC LIMIT ?")
                            .c_str());
        s.bind(1, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
        std::vector<LocalInteraction> out;
        while (s.step()) out.push_back(readInteraction(s));
        return out;
    });
}

bool SqliteLocalStore::clearHistory() {
    return guarded("clearing the history", false, [&](Database& db) {
        Transaction t(db);
        db.exec("DELETE FROM interactions; DELETE FROM outbox; DELETE FROM bug_reports;");
        t.commit();
        return true;
    });
}

std::vector<LocalMappingRow> SqliteLocalStore::mappings(const std::string& appId) {
    return guarded("reading learned mappings", std::vector<LocalMappingRow>(), [&](Database& db) {
        Statement s(db,
                    "SELECT query_pattern, element_label, element_role, good_count, bad_count "
                    "FROM mappings WHERE app_bundle_id = ? ORDER BY rowid");
        s.bind(1, appId);
        std::vector<LocalMappingRow> out;
        while (s.step()) {
            out.push_back({s.text(0), s.text(1), s.optionalText(2), s.integer(3), s.integer(4)});
        }
        return out;
    });
}

bool SqliteLocalStore::confirmMapping(const std::string& appId, const std::string& queryPattern,
                                      const std::string& elementLabel,
                                      const std::optional<std::string>& elementRole,
                                      const std::string& time) {
    return guarded("saving a learned mapping", false, [&](Database& db) {
        Transaction t(db);
        // One statement: the count is raised inside the write lock, never read and written
        // back.
        Statement(db,
                  "INSERT INTO mappings (app_bundle_id, query_pattern, element_label, "
                  "element_role, good_count, bad_count, last_confirmed_at) "
                  "VALUES (?, ?, ?, ?, 1, 0, ?) "
                  "ON CONFLICT (app_bundle_id, query_pattern, element_label) DO UPDATE SET "
                  "good_count = good_count + 1, last_confirmed_at = excluded.last_confirmed_at")
            .bind(1, appId)
            .bind(2, queryPattern)
            .bind(3, elementLabel)
            .bind(4, elementRole)
            .bind(5, time)
            .run();
        t.commit();
        return true;
    });
}

bool SqliteLocalStore::rejectMapping(const std::string& appId, const std::string& queryPattern,
                                     const std::string& elementLabel) {
    return guarded("downvoting a learned mapping", false, [&](Database& db) {
        Transaction t(db);
        Statement(db,
                  "UPDATE mappings SET bad_count = bad_count + 1 WHERE app_bundle_id = ? AND "
                  "query_pattern = ? AND element_label = ?")
            .bind(1, appId)
            .bind(2, queryPattern)
            .bind(3, elementLabel)
            .run();
        const bool found = db.changes() > 0;
        t.commit();
        return found;
    });
}

bool SqliteLocalStore::keepBugReport(const std::string& body, const std::string& time) {
    return guarded("keeping a bug report", false, [&](Database& db) {
        Transaction t(db);
        Statement(db, "INSERT INTO bug_reports (created_at, body) VALUES (?, ?)")
            .bind(1, time)
            .bind(2, body)
            .run();
        t.commit();
        return true;
    });
}

std::optional<std::int64_t> SqliteLocalStore::enqueue(const OutboxEntry& e) {
    return guarded("queueing a backend write", std::optional<std::int64_t>(),
                   [&](Database& db) -> std::optional<std::int64_t> {
                       Transaction t(db);
                       Statement(db,
                                 "INSERT INTO outbox (key, method, path, body, backend, account) "
                                 "VALUES (?, ?, ?, ?, ?, ?)")
                           .bind(1, e.key)
                           .bind(2, e.method)
                           .bind(3, e.pathAndQuery)
                           .bind(4, e.body)
                           .bind(5, e.backend)
                           .bind(6, e.account)
                           .run();
                       const auto id = db.lastInsertRowid();
                       t.commit();
                       return id;
                   });
}

std::vector<OutboxEntry> SqliteLocalStore::outbox() {
    return guarded("reading the outbox", std::vector<OutboxEntry>(), [&](Database& db) {
        Statement s(db,
                    "SELECT id, key, method, path, body, backend, account FROM outbox ORDER BY id");
        std::vector<OutboxEntry> out;
        while (s.step()) {
            out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4),
                           s.optionalText(5), s.optionalText(6)});
        }
        return out;
    });
}

bool SqliteLocalStore::hasQueued(const std::string& key) {
    return guarded("reading the outbox", false, [&](Database& db) {
        Statement s(db, "SELECT 1 FROM outbox WHERE key = ? LIMIT 1");
        s.bind(1, key);
        return s.step();
    });
}

bool SqliteLocalStore::removeFromOutbox(std::int64_t id) {
    return guarded("removing a sent write", false, [&](Database& db) {
        Transaction t(db);
        Statement(db, "DELETE FROM outbox WHERE id = ?").bind(1, id).run();
        t.commit();
        return true;
    });
}

}  // namespace nuvrel
