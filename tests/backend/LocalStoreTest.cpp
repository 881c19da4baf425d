// The local store against real SQLite files in a temporary folder: layout and permissions,
// history, migrations, and what happens to a locked, damaged, full or killed database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>

#include "core/Log.h"
#include "platform/linux/store/SqliteLocalStore.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using test::TempDir;

LocalInteraction interaction(const std::string& id, const std::string& question = "where is save") {
    LocalInteraction i;
    i.id = id;
    i.time = "2026-12-13T03:00:00Z";
    i.appId = "org.gnome.TextEditor";
    i.question = question;
    i.caption = "Click Save";
    i.tier = 3;
    i.elementLabel = "Save";
    i.elementRole = "AXButton";
    return i;
}

// A raw connection, for fixtures the store itself would never write.
struct RawDb {
    explicit RawDb(const std::filesystem::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close(db); }
    int exec(const std::string& sql) {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    std::string text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
        return out;
    }
    sqlite3* db = nullptr;
};

mode_t modeOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

TEST(LocalStoreTest, OwnerOnlyWalFileWithHistoryNewestFirst) {
    TempDir dir;
    const auto file = dir / "data/nuvrel/nuvrel.db";
    SqliteLocalStore store(file);
    ASSERT_TRUE(store.isOpen());
    ASSERT_TRUE(store.addInteraction(interaction("a", "first")));
    ASSERT_TRUE(store.addInteraction(interaction("b", "second")));
    ASSERT_TRUE(store.addInteraction(interaction("c", "third")));
    // The client's id is the key: a repeated insert keeps the first record.
    ASSERT_TRUE(store.addInteraction(interaction("a", "changed")));

    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.string() + "-wal"), 0600u);
    EXPECT_EQ(RawDb(file).text("PRAGMA journal_mode"), "wal");

    const auto recent = store.recentInteractions(2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, "c");
    EXPECT_EQ(recent[1].id, "b");
    EXPECT_EQ(store.interaction("a")->question, "first");

    EXPECT_TRUE(store.setFeedback("b", "good"));
    EXPECT_FALSE(store.setFeedback("missing", "good"));
    EXPECT_EQ(store.interaction("b")->feedback, "good");
    EXPECT_EQ(store.interaction("a")->feedback, std::nullopt);

    // Clearing the history forgets the queued writes (they hold questions, window titles and
    // page addresses) and the kept bug reports with it; learned mappings stay.
    ASSERT_TRUE(store.confirmMapping("app", "save", "Save", "AXButton", "t"));
    ASSERT_TRUE(store.enqueue({0, "a", "POST", "/rest/v1/interactions", "{}", "https://b", ""}));
    ASSERT_TRUE(store.keepBugReport("it froze on my bank's page", "t"));
    EXPECT_TRUE(store.clearHistory());
    EXPECT_TRUE(store.recentInteractions(10).empty());
    EXPECT_EQ(store.mappings("app").size(), 1u);
    EXPECT_FALSE(store.hasQueued("a"));
    EXPECT_TRUE(store.outbox().empty());
    EXPECT_EQ(RawDb(file).text("SELECT count(*) FROM bug_reports"), "0");
}

TEST(LocalStoreTest, MappingVotesAndOutboxOrder) {
    TempDir dir;
    SqliteLocalStore store(dir / "nuvrel.db");
    EXPECT_FALSE(store.rejectMapping("app", "save", "Save"));  // nothing to reject yet
    store.confirmMapping("app", "save", "Save", "AXButton", "t1");
    store.confirmMapping("app", "save", "Save", "AXButton", "t2");
    store.rejectMapping("app", "save", "Save");
    store.confirmMapping("app", "as save", "Save As", std::nullopt, "t3");
    store.confirmMapping("other.app", "save", "Save", "AXButton", "t4");
    EXPECT_EQ(store.mappings("app"),
              (std::vector<LocalMappingRow>{{"save", "Save", "AXButton", 2, 1},
                                            {"as save", "Save As", std::nullopt, 1, 0}}));

    const auto first = store.enqueue({0, "k1", "POST", "/p", "{\"a\":1}", "https://b", ""});
    const auto second = store.enqueue({0, "k2", "PATCH", "/q", "{}", "https://b", "alice"});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(store.outbox(), (std::vector<OutboxEntry>{
                                  {*first, "k1", "POST", "/p", "{\"a\":1}", "https://b", ""},
                                  {*second, "k2", "PATCH", "/q", "{}", "https://b", "alice"}}));
    store.removeFromOutbox(*first);
    EXPECT_FALSE(store.hasQueued("k1"));
    EXPECT_TRUE(store.hasQueued("k2"));
}

TEST(LocalStoreTest, OlderSchemaIsMigratedWithItsRows) {
    TempDir dir;
    const auto file = dir / "nuvrel.db";
    {
        // The first released layout: history and mappings only.
        RawDb raw(file);
        ASSERT_EQ(raw.exec(R"(
            CREATE TABLE interactions (seq INTEGER PRIMARY KEY AUTOINCREMENT,
                id TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL, app_bundle_id TEXT,
                question TEXT NOT NULL, caption TEXT, tier INTEGER, feedback TEXT);
            CREATE TABLE mappings (app_bundle_id TEXT NOT NULL, query_pattern TEXT NOT NULL,
                element_label TEXT NOT NULL, element_role TEXT,
                good_count INTEGER NOT NULL DEFAULT 0, bad_count INTEGER NOT NULL DEFAULT 0,
                last_confirmed_at TEXT,
                PRIMARY KEY (app_bundle_id, query_pattern, element_label));
            INSERT INTO interactions (id, created_at, app_bundle_id, question, caption, tier,
                feedback) VALUES ('old', '2026-01-01T00:00:00Z', 'app', 'q', 'c', 0, 'bad');
            INSERT INTO mappings VALUES ('app', 'save', 'Save', 'AXButton', 4, 1, 't');
            PRAGMA user_version = 1;)"),
                  SQLITE_OK);
    }
    SqliteLocalStore store(file);
    const auto old = store.interaction("old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->feedback, "bad");
    EXPECT_EQ(old->tier, 0);
    EXPECT_EQ(old->elementLabel, std::nullopt);  // a column the old layout did not have
    EXPECT_EQ(store.mappings("app"),
              (std::vector<LocalMappingRow>{{"save", "Save", "AXButton", 4, 1}}));
    EXPECT_TRUE(store.enqueue({0, "old", "PATCH", "/p", "{}"}));
    EXPECT_TRUE(store.keepBugReport("it broke", "t"));
    EXPECT_EQ(RawDb(file).text("PRAGMA user_version"),
              std::to_string(SqliteLocalStore::kSchemaVersion));
}

// Writes queued before the outbox remembered where and as whom they go keep their rows, with
// neither known: the replay drops them rather than guess.
TEST(LocalStoreTest, QueuedWritesOfTheSecondLayoutKeepNoBackendOrAccount) {
    TempDir dir;
    const auto file = dir / "nuvrel.db";
    {
        SqliteLocalStore store(file);  // the current layout, taken back to the second
    }
    {
        RawDb raw(file);
        ASSERT_EQ(raw.exec(R"(
            CREATE TABLE outbox2 (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL,
                method TEXT NOT NULL, path TEXT NOT NULL, body TEXT NOT NULL);
            DROP TABLE outbox;
            ALTER TABLE outbox2 RENAME TO outbox;
            INSERT INTO outbox (key, method, path, body)
                VALUES ('old', 'POST', '/rest/v1/interactions', '{}');
            PRAGMA user_version = 2;)"),
                  SQLITE_OK);
    }
    SqliteLocalStore store(file);
    const auto queued = store.outbox();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].key, "old");
    EXPECT_EQ(queued[0].backend, std::nullopt);
    EXPECT_EQ(queued[0].account, std::nullopt);
    EXPECT_EQ(RawDb(file).text("PRAGMA user_version"), "3");
}

TEST(LocalStoreTest, NewerSchemaIsLeftAloneAndNotUsed) {
    TempDir dir;
    const auto file = dir / "nuvrel.db";
    {
        RawDb raw(file);
        ASSERT_EQ(raw.exec("CREATE TABLE future (x); PRAGMA user_version = 99;"), SQLITE_OK);
    }
    LogCapture log;
    SqliteLocalStore store(file);
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.addInteraction(interaction("a")));
    EXPECT_TRUE(store.recentInteractions(5).empty());
    EXPECT_EQ(RawDb(file).text("PRAGMA user_version"), "99");
    EXPECT_EQ(log.countPrefix("[Nuvrel] Local store " + file.string() + " has schema version 99"),
              1u);
}

TEST(LocalStoreTest, CorruptFileIsKeptAsideAndStartedAfresh) {
    TempDir dir;
    const auto file = dir / "nuvrel.db";
    const std::string garbage(8192, 'x');
    test::writeFile(file, garbage);
    LogCapture log;
    SqliteLocalStore store(file);
    ASSERT_TRUE(store.isOpen());
    EXPECT_TRUE(store.addInteraction(interaction("a")));
    EXPECT_EQ(store.recentInteractions(5).size(), 1u);
    EXPECT_EQ(test::readFile(file.string() + ".corrupt"), garbage);
    EXPECT_EQ(log.countPrefix("[Nuvrel] Local store " + file.string() + " is unreadable"), 1u);

    // Damage found later, in a page the open did not read: the store recovers at the next
    // operation instead of failing for good.
    SqliteLocalStore second(dir / "later.db");
    for (int i = 0; i < 400; ++i) second.addInteraction(interaction("id" + std::to_string(i)));
    ASSERT_EQ(second.recentInteractions(1000).size(), 400u);
    {
        RawDb raw(dir / "later.db");
        ASSERT_EQ(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    }
    std::string bytes = test::readFile(dir / "later.db");
    ASSERT_GT(bytes.size(), 3u * 4096);
    std::fill(bytes.begin() + 2 * 4096, bytes.end(), '\xff');
    test::writeFile(dir / "later.db", bytes);
    SqliteLocalStore reopened(dir / "later.db");
    EXPECT_TRUE(reopened.addInteraction(interaction("fresh")));
    EXPECT_EQ(reopened.interaction("fresh")->id, "fresh");
    EXPECT_TRUE(std::filesystem::exists(dir / "later.db.corrupt"));
}

TEST(LocalStoreTest, LockedOrFullDatabaseFailsFastWithALogLine) {
    TempDir dir;
    const auto file = dir / "nuvrel.db";
    SqliteLocalStore store(file, {.maxBytes = 64 * 1024, .busyTimeoutMs = 100});
    ASSERT_TRUE(store.addInteraction(interaction("before")));

    LogCapture log;
    {
        // Another process holds the write lock.
        RawDb other(file);
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(store.addInteraction(interaction("during")));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(log.countPrefix("[Nuvrel] Local store: saving an interaction failed: "), 1u);
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(store.addInteraction(interaction("after")));

    // The size cap behaves as a full disk: writes fail, what is stored stays readable.
    const std::string big(4000, 'q');
    int stored = 0;
    for (int i = 0; i < 100; ++i) {
        if (store.addInteraction(interaction("big" + std::to_string(i), big))) ++stored;
    }
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 100);
    EXPECT_GE(log.countPrefix("[Nuvrel] Local store: saving an interaction failed: database or "
                              "disk is full"),
              1u);
    EXPECT_EQ(store.recentInteractions(1000).size(), static_cast<std::size_t>(stored) + 2);
}

// A child writes rows one transaction at a time and reports each commit through a pipe; it is
// killed at a random moment. Every reported row must be there after the next open.
TEST(LocalStoreTest, SigkillDuringWritesKeepsEveryCommittedRow) {
    TempDir dir;
    const auto file = dir / "nuvrel.db";
    std::mt19937 random(12345);
    std::set<std::string> committed;
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            SqliteLocalStore store(file);
            for (int i = 0;; ++i) {
                const std::string id = "r" + std::to_string(round) + "-" + std::to_string(i);
                if (store.addInteraction(interaction(id, std::string(500 + i % 700, 'w')))) {
                    const std::string line = id + "\n";
                    if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(1);
                }
                store.setFeedback(id, "good");
                store.enqueue({0, id, "POST", "/rest/v1/interactions", "{}"});
            }
        }
        ::close(fds[1]);
        // Let it commit some rows, then kill it wherever it is.
        const int wanted = 5 + static_cast<int>(random() % 60);
        std::string received;
        char buffer[4096];
        while (std::count(received.begin(), received.end(), '\n') < wanted) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Commits reported after our last read.
        while (true) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        std::size_t start = 0;
        for (std::size_t end; (end = received.find('\n', start)) != std::string::npos;
             start = end + 1) {
            committed.insert(received.substr(start, end - start));
        }

        LogCapture log;
        SqliteLocalStore reopened(file);
        ASSERT_TRUE(reopened.isOpen()) << "round " << round;
        EXPECT_EQ(RawDb(file).text("PRAGMA integrity_check"), "ok");
        std::set<std::string> present;
        for (const auto& i : reopened.recentInteractions(1u << 20)) present.insert(i.id);
        for (const auto& id : committed) {
            ASSERT_TRUE(present.count(id)) << id << " lost after round " << round;
        }
        EXPECT_EQ(log.countPrefix("[Nuvrel] Local store"), 0u);
    }
    EXPECT_GT(committed.size(), 12u * 5);
}

}  // namespace
}  // namespace nuvrel
