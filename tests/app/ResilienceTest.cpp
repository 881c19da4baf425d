// The real `nuvrel` when the desktop fails it: a Secret Service that never answers (the
// session's gnome-keyring stopped with SIGSTOP, as one waiting on an unlock prompt nobody
// sees), and a run that ends by a fatal signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LinuxTestSupport.h"
#include "NuvrelProcess.h"
#include "app/lifecycle/CrashTrace.h"
#include "backend/SettingsManager.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The session's Secret Service, stopped while this lives (continued on every way out).
class StoppedKeyring {
  public:
    StoppedKeyring() {
        const auto reply =
            runProgram("dbus-send",
                       "--session --print-reply --dest=org.freedesktop.DBus "
                       "/org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "
                       "string:org.freedesktop.secrets");
        const auto at = reply.out.find("uint32 ");
        if (at != std::string::npos) pid_ = std::stoi(reply.out.substr(at + 7));
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    ~StoppedKeyring() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

class ResilienceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inDesktopSession());
        base_ = fs::path(std::getenv("NUVREL_SESSION_DIR")) /
                ("resilience-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(base_ / "config");
        fs::create_directories(base_ / "tmp");
        env_ = {"XDG_CONFIG_HOME=" + (base_ / "config").string(),
                "XDG_STATE_HOME=" + (base_ / "state").string(),
                "TMPDIR=" + (base_ / "tmp").string(), "NUVREL_OPENROUTER_KEY="};
    }

    std::unique_ptr<NuvrelProcess> start(std::vector<std::string> extra = {}) {
        auto env = env_;
        env.insert(env.end(), extra.begin(), extra.end());
        return std::make_unique<NuvrelProcess>(NUVREL_PROGRAM_PATH, env);
    }

    // Whether the app's accessibility tree shows a text equal to `text` (labels carry their
    // text as their name).
    static bool showsText(pid_t pid, const std::string& text, std::string* seen = nullptr) {
        std::string error;
        auto ax = atspi::AtspiAccessibility::connect(error);
        if (!ax) return false;
        if (seen) seen->clear();
        for (const auto& e : flatten(*ax, ax->applicationElement(pid))) {
            if (e.title == text || e.description == text) return true;
            if (seen) *seen += e.role + " \"" + e.title + "\" \"" + e.description + "\"\n";
        }
        return false;
    }

    static inline int counter_ = 0;
    fs::path base_;
    std::vector<std::string> env_;
};

TEST_F(ResilienceTest, SilentKeyringNeitherHoldsStartNorQuitAndTheKeyLastsForTheRun) {
    // Past the first-run screens, so that the panel opens on its dashboard.
    FilePreferencesStore(base_ / "config" / "nuvrel" / "preferences.json")
        .set(SettingsManager::kHasCompletedOnboarding, true);
    StoppedKeyring keyring;
    ASSERT_GT(keyring.pid(), 0) << "no Secret Service on the session bus";
    const std::vector<std::string> withKey = {"NUVREL_OPENROUTER_KEY=sk-test-router-key"};

    // SIGTERM while start-up waits on the keyring.
    {
        auto app = start(withKey);
        ASSERT_TRUE(app->waitFor("[Nuvrel] App launched", 10s)) << app->log();
        ASSERT_EQ(kill(app->pid(), SIGTERM), 0);
        EXPECT_EQ(app->waitForExit(1s), 0) << app->log();
    }

    auto app = start(withKey);
    ASSERT_TRUE(app->waitFor("[Nuvrel] App launched", 10s)) << app->log();
    EXPECT_TRUE(app->waitFor("[Nuvrel] Ready — own model configured", 5s)) << app->log();
    EXPECT_TRUE(app->waitFor(
        "[Nuvrel] Could not save the OpenRouter key; the new value lasts only until Nuvrel quits",
        1s))
        << app->log();

    // Ready means usable: the hotkey reaches the orchestrator.
    const std::size_t from = app->output().lineCount();
    runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
    EXPECT_TRUE(app->output().waitForLine("[Nuvrel] Hotkey PRESSED", from, 10s)) << app->log();
    runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
    EXPECT_TRUE(app->output().waitForLine("[Nuvrel] Hotkey RELEASED", from, 10s));

    // A second start opens the first one's panel, which says the key is not kept.
    std::string env;
    for (const auto& e : env_) env += shellQuoted(e) + " ";
    EXPECT_EQ(runProgram("env", env + shellQuoted(NUVREL_PROGRAM_PATH)).status, 0);
    std::string seen;
    EXPECT_TRUE(waitUntil(
        [&] {
            return showsText(app->pid(),
                             "Could not save the OpenRouter key in the keyring; it lasts only "
                             "until Nuvrel quits",
                             &seen);
        },
        10s))
        << "the app shows:\n"
        << seen;

    // SIGTERM while recording, the panel open and the first keyring call still waiting.
    const std::size_t pressAt = app->output().lineCount();
    runProgram({"xdotool", "keydown", "ctrl", "keydown", "alt"});
    std::shared_ptr<void> letGo(nullptr, [](void*) {
        runProgram({"xdotool", "keyup", "alt", "keyup", "ctrl"});
    });
    EXPECT_TRUE(app->output().waitForLine("[Nuvrel] Hotkey PRESSED", pressAt, 10s));
    ASSERT_EQ(kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->waitForExit(1s), 0) << app->log();
}

TEST_F(ResilienceTest, AFatalSignalLeavesATraceAndTheNextStartSaysSo) {
    const std::string abnormal = "[Nuvrel] The previous run ended abnormally";
    auto hasLine = [](NuvrelProcess& app, const std::string& prefix) {
        for (const auto& line : app.output().lines()) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    };
    {
        auto app = start();
        ASSERT_TRUE(app->waitFor("[Nuvrel] Not authenticated — waiting for user to sign in"))
            << app->log();
        EXPECT_FALSE(hasLine(*app, abnormal));
        ASSERT_EQ(kill(app->pid(), SIGSEGV), 0);
        EXPECT_EQ(app->waitForExit(), 128 + SIGSEGV);
        // The signal's line, then the stack: frames of the program itself among them.
        const auto lines = app->output().lines();
        const auto fatal = std::find(lines.begin(), lines.end(), CrashTrace::fatalLine(SIGSEGV));
        ASSERT_NE(fatal, lines.end()) << app->log();
        EXPECT_EQ(*fatal, "[Nuvrel] Fatal signal 11 (SIGSEGV); backtrace follows");
        EXPECT_TRUE(std::any_of(fatal + 1, lines.end(), [](const std::string& l) {
            return l.find("nuvrel(") != std::string::npos && l.find("[0x") != std::string::npos;
        })) << app->log();
    }
    {
        auto app = start();
        const auto kept = base_ / "state" / "nuvrel" / "previous-run.log";
        EXPECT_TRUE(app->waitFor(abnormal + " (Fatal signal 11 (SIGSEGV)); its trace is in " +
                                 kept.string()))
            << app->log();
        EXPECT_NE(readFile(kept).find(CrashTrace::fatalLine(SIGSEGV)), std::string::npos);
        ASSERT_TRUE(app->waitFor("[Nuvrel] Not authenticated — waiting for user to sign in"));
        ASSERT_EQ(kill(app->pid(), SIGTERM), 0);
        EXPECT_EQ(app->waitForExit(), 0);
    }
    // An orderly exit leaves nothing to report; SIGKILL leaves a run without a trace.
    {
        auto app = start();
        ASSERT_TRUE(app->waitFor("[Nuvrel] Not authenticated — waiting for user to sign in"));
        EXPECT_FALSE(hasLine(*app, abnormal)) << app->log();
        ASSERT_EQ(kill(app->pid(), SIGKILL), 0);
        EXPECT_TRUE(app->waitForExit());
    }
    auto app = start();
    ASSERT_TRUE(app->waitFor("[Nuvrel] Not authenticated — waiting for user to sign in"));
    EXPECT_TRUE(hasLine(*app, abnormal + "; its trace is in ")) << app->log();
}

}  // namespace
}  // namespace nuvrel::test
