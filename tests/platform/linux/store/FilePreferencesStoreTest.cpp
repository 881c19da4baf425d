// The preferences file: typed values, atomic replacement, corrupt files, crashes mid-write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "core/Log.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

class FilePreferencesTest : public ::testing::Test {
  protected:
    fs::path file() const { return dir / "config" / "nuvrel" / "preferences.json"; }
    test::TempDir dir;
};

TEST_F(FilePreferencesTest, TypedValuesSurviveARestart) {
    {
        FilePreferencesStore store(file());
        EXPECT_FALSE(store.get("missing"));
        store.set("flag", true);
        store.set("count", std::int64_t{9007199254740993});
        store.set("ratio", 0.25);
        store.set("name", std::string("Ada \u00e9\"\n"));
        store.set("gone", std::string("x"));
        store.remove("gone");
    }
    FilePreferencesStore store(file());
    EXPECT_EQ(store.get("flag"), PreferenceValue(true));
    EXPECT_EQ(store.get("count"), PreferenceValue(std::int64_t{9007199254740993}));
    EXPECT_EQ(store.get("ratio"), PreferenceValue(0.25));
    EXPECT_EQ(store.get("name"), PreferenceValue(std::string("Ada \u00e9\"\n")));
    EXPECT_FALSE(store.get("gone"));

    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the file itself is left in the folder: no temporaries.
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(FilePreferencesTest, CorruptFileIsLoggedKeptAsideAndTreatedAsEmpty) {
    for (const std::string& content : {std::string("{\"userEmail\": \"a@b"), std::string("[1,2]"),
                                       std::string(""), std::string("\0\0\0", 3)}) {
        fs::create_directories(file().parent_path());
        test::writeFile(file(), content);
        LogCapture log;
        FilePreferencesStore store(file());
        EXPECT_FALSE(store.get("userEmail"));
        EXPECT_TRUE(log.contains("[Nuvrel] Preferences file " + file().string() +
                                 " is unreadable; starting with empty preferences"));
        EXPECT_EQ(test::readFile(file().string() + ".corrupt"), content);
        store.set("userEmail", std::string("new@b.c"));
        EXPECT_EQ(FilePreferencesStore(file()).get("userEmail"),
                  PreferenceValue(std::string("new@b.c")));
        fs::remove_all(file().parent_path());
    }
}

TEST_F(FilePreferencesTest, EachCorruptFileKeepsItsOwnCopy) {
    fs::create_directories(file().parent_path());
    for (const std::string content : {"first damage", "second damage", "third damage"}) {
        test::writeFile(file(), content);
        FilePreferencesStore store(file());
        store.set("userEmail", std::string("a@b.c"));
    }
    EXPECT_EQ(test::readFile(file().string() + ".corrupt"), "first damage");
    EXPECT_EQ(test::readFile(file().string() + ".corrupt.1"), "second damage");
    EXPECT_EQ(test::readFile(file().string() + ".corrupt.2"), "third damage");
}

// While it lives, files of this process cannot grow past `bytes`: writes fail with EFBIG as
// they do on a full disk (SIGXFSZ is ignored meanwhile rather than ending the test).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

TEST_F(FilePreferencesTest, FailedSaveIsReportedAndKeptForTheNextSave) {
    std::optional<FileSizeLimit> fileSizeLimit;
    struct Case {
        std::string name, step;
        std::function<void()> breakIt, repair;
    };
    const Case cases[] = {
        // The folder cannot be made: a file is where it should be.
        {"no folder", "create",
         [&] {
             fs::create_directories(file().parent_path().parent_path());
             test::writeFile(file().parent_path(), "in the way");
         },
         [&] { fs::remove(file().parent_path()); }},
        // A full disk: no file of this process may grow past one byte.
        {"disk full", "write", [&] { fileSizeLimit.emplace(1); }, [&] { fileSizeLimit.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "config");
        c.breakIt();
        FilePreferencesStore store(file());
        LogCapture log;
        EXPECT_FALSE(store.set("userEmail", std::string("kept@b.c")));
        EXPECT_EQ(log.countPrefix("[Nuvrel] Could not save preferences to " + file().string() +
                                  " (" + c.step + ": "),
                  1u);
        EXPECT_EQ(store.get("userEmail"), PreferenceValue(std::string("kept@b.c")));

        // Once the disk takes writes again, the next change carries the earlier one with it.
        c.repair();
        EXPECT_TRUE(store.set("companionEnabled", true));
        FilePreferencesStore restarted(file());
        EXPECT_EQ(restarted.get("userEmail"), PreferenceValue(std::string("kept@b.c")));
        EXPECT_EQ(restarted.get("companionEnabled"), PreferenceValue(true));
    }
}

TEST_F(FilePreferencesTest, ValuesOfOtherTypesAreIgnored) {
    fs::create_directories(file().parent_path());
    test::writeFile(file(), R"({"a": null, "b": [1], "c": {"x": 1}, "d": "kept"})");
    FilePreferencesStore store(file());
    EXPECT_FALSE(store.get("a"));
    EXPECT_FALSE(store.get("b"));
    EXPECT_FALSE(store.get("c"));
    EXPECT_EQ(store.get("d"), PreferenceValue(std::string("kept")));
}

TEST_F(FilePreferencesTest, StaleTemporariesFromACrashAreRemoved) {
    fs::create_directories(file().parent_path());
    const auto stale = file().parent_path() / ".preferences.json.tmp-abc123";
    const auto fresh = file().parent_path() / ".preferences.json.tmp-def456";
    test::writeFile(stale, "{\"half");
    test::writeFile(fresh, "{\"half");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    FilePreferencesStore store(file());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));  // may belong to a writer that is still running
}

TEST_F(FilePreferencesTest, DefaultPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(FilePreferencesStore::defaultPath(),
              fs::path("/somewhere/config/nuvrel/preferences.json"));
    ::setenv("XDG_CONFIG_HOME", "", 1);  // empty: the fallback under HOME
    EXPECT_EQ(FilePreferencesStore::defaultPath().filename(), "preferences.json");
    EXPECT_EQ(FilePreferencesStore::defaultPath().parent_path().filename(), "nuvrel");
    if (old) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

// A writer killed at arbitrary moments never leaves a torn file: each run's file parses and
// holds a value some run actually wrote.
TEST_F(FilePreferencesTest, SurvivesSigkillMidWrite) {
    constexpr int kRuns = 40;
    const std::string padding(64 * 1024, 'p');  // makes every write long enough to be hit
    std::mt19937 random(12345);
    int killedMidRun = 0;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FilePreferencesStore store(file());
            store.set("padding", padding);
            for (long k = 0; k < 1'000'000; ++k) {
                store.set("value", std::to_string(run) + ":" + std::to_string(k));
            }
            ::_exit(0);
        }
        // Wait until this run has written, then kill it after a varying amount of work.
        const std::string marker = "\"" + std::to_string(run) + ":";
        ASSERT_TRUE(test::waitUntil(
            [&] { return test::readFile(file()).find(marker) != std::string::npos; }));
        volatile unsigned spin = 0;
        for (unsigned i = random() % 2'000'000; i > 0; --i) spin = spin + 1;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++killedMidRun;

        const auto text = test::readFile(file());
        auto json = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(json.is_object()) << "run " << run << ": " << text.substr(0, 80);
        ASSERT_TRUE(json["value"].is_string());
        const auto value = json["value"].get<std::string>();
        EXPECT_EQ(value.rfind(std::to_string(run) + ":", 0), 0u) << value;
        EXPECT_EQ(json["padding"], padding);
        FilePreferencesStore reread(file());
        EXPECT_EQ(reread.get("value"), PreferenceValue(value));
    }
    EXPECT_EQ(killedMidRun, kRuns);
    EXPECT_FALSE(fs::exists(file().string() + ".corrupt"));
}

}  // namespace
}  // namespace nuvrel
