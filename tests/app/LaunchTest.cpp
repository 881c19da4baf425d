// The real `nuvrel` started in the private desktop session: its launch lines, the panel that
// opens by itself, the single instance, a clean exit on SIGTERM and the hotkeys through XTest.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LinuxTestSupport.h"
#include "NuvrelProcess.h"
#include "backend/SettingsManager.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool windowTitledShown(const std::string& title) {
    return windowTitled(title).has_value();
}

// The program this suite starts, with its output read line by line.
class Nuvrel : public NuvrelProcess {
  public:
    explicit Nuvrel(std::vector<std::string> env = {})
        : NuvrelProcess(NUVREL_PROGRAM_PATH, std::move(env)) {}
};

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inDesktopSession());
        // Each start gets its own settings, temporary folder and no stored sign-in.
        base_ = fs::path(std::getenv("NUVREL_SESSION_DIR")) /
                ("launch-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(base_ / "config");
        fs::create_directories(base_ / "tmp");
        env_ = {"XDG_CONFIG_HOME=" + (base_ / "config").string(),
                "TMPDIR=" + (base_ / "tmp").string()};
    }

    // Signed in as the app would be after the account screen: tokens in the keyring, the
    // e-mail in this start's preferences.
    void signIn() {
        auto preferences = std::make_shared<FilePreferencesStore>(base_ / "config" / "nuvrel" /
                                                                  "preferences.json");
        SettingsManager settings(preferences, std::make_shared<LibsecretSecretStore>());
        settings.setUserEmail("user@example.com");
        settings.setAccessToken("access-token");
        settings.setRefreshToken("refresh-token");
        ASSERT_TRUE(settings.isAuthenticated());
    }
    void TearDown() override {
        auto preferences = std::make_shared<FilePreferencesStore>(base_ / "x.json");
        SettingsManager(preferences, std::make_shared<LibsecretSecretStore>()).signOut();
    }

    static inline int counter_ = 0;
    fs::path base_;
    std::vector<std::string> env_;
};

TEST_F(LaunchTest, LaunchLinesInOrderAndPanelOpensWhenNotSignedIn) {
    Nuvrel app(env_);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitFor("[Nuvrel] Not authenticated — waiting for user to sign in"));
    // Half a second after readiness, not at once: closed when the line is seen, open later.
    EXPECT_FALSE(windowTitledShown("Nuvrel"));
    ASSERT_TRUE(waitUntil([] { return windowTitledShown("Nuvrel"); }, 10s));

    const std::vector<std::string> expected = {
        "[Nuvrel] App launched",
        "[Nuvrel] Accessibility trusted: true",
        "[Nuvrel] Screen capture access: true",
        "[Nuvrel] Not authenticated — waiting for user to sign in",
    };
    std::vector<std::string> seen;
    for (const auto& line : app.output().lines()) {
        for (const auto& want : expected) {
            if (line == want) seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(LaunchTest, SignedInWithEverythingGrantedOpensNoPanelUnlessSetupIsForced) {
    signIn();
    {
        Nuvrel app(env_);
        ASSERT_TRUE(app.waitFor("[Nuvrel] Ready — authenticated + API configured"));
        ASSERT_TRUE(app.waitFor("[Nuvrel] Accessibility trusted: true"));
        // Well past the half second: the panel stays closed.
        EXPECT_FALSE(waitUntil([] { return windowTitledShown("Nuvrel"); }, 2s));
        ASSERT_EQ(kill(app.pid(), SIGTERM), 0);
        ASSERT_EQ(app.waitForExit(), 0);
    }
    auto forced = env_;
    forced.push_back("NUVREL_FORCE_SETUP=1");
    Nuvrel app(forced);
    ASSERT_TRUE(app.waitFor("[Nuvrel] Ready — authenticated + API configured"));
    EXPECT_TRUE(waitUntil([] { return windowTitledShown("Nuvrel"); }, 10s));
}

TEST_F(LaunchTest, SecondStartOpensTheFirstOnesPanelAndExitsZero) {
    // Signed in with everything granted, the first start opens no panel by itself.
    signIn();
    Nuvrel first(env_);
    ASSERT_TRUE(first.waitFor("[Nuvrel] Ready — authenticated + API configured"));
    ASSERT_FALSE(windowTitledShown("Nuvrel"));

    std::string env;
    for (const auto& e : env_) env += shellQuoted(e) + " ";
    const auto second = runProgram("env", env + shellQuoted(NUVREL_PROGRAM_PATH));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(waitUntil([] { return windowTitledShown("Nuvrel"); }, 10s));
    EXPECT_EQ(kill(first.pid(), 0), 0);
}

TEST_F(LaunchTest, SigtermExitsZeroAndLeavesNoTemporaryFile) {
    Nuvrel app(env_);
    ASSERT_TRUE(app.waitFor("[Nuvrel] Not authenticated — waiting for user to sign in"));
    ASSERT_EQ(kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.waitForExit(), 0);
    EXPECT_TRUE(fs::is_empty(base_ / "tmp"));
    const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(fs::exists(runtime / "nuvrel.sock"));
    EXPECT_FALSE(fs::exists(runtime / "nuvrel.lock"));
}

TEST_F(LaunchTest, WithoutDisplayOneLineAndExitOne) {
    const auto run = runProgram("env", "-u DISPLAY " + shellQuoted(NUVREL_PROGRAM_PATH));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST_F(LaunchTest, HelpAndVersionAnswerWithoutDisplay) {
    struct Case {
        const char* args;
        int status;
        const char* out;  // the start of standard output
    };
    for (const Case& c : {Case{"--version", 0, "nuvrel "}, Case{"--help", 0, "usage: nuvrel "},
                          Case{"-h", 0, "usage: nuvrel "}, Case{"--bogus", 2, ""},
                          Case{"--version extra", 2, ""}}) {
        const auto run = runProgram(
            "env", std::string("-u DISPLAY ") + shellQuoted(NUVREL_PROGRAM_PATH) + " " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        EXPECT_TRUE(run.out.starts_with(c.out)) << c.args << ": " << run.out;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("nuvrel --help"), std::string::npos) << c.args;
        }
    }
}

TEST_F(LaunchTest, HotkeysThroughXTestReachTheOrchestrator) {
    // Signed in with everything granted: no setup panel in the way, the tap installed.
    signIn();
    Nuvrel app(env_);
    ASSERT_TRUE(app.waitFor("[Nuvrel] Ready — authenticated + API configured"));
    const std::size_t from = app.output().lineCount();
    runProgram("xdotool", "keydown ctrl keydown alt");
    EXPECT_TRUE(app.output().waitForLine("[Nuvrel] Hotkey PRESSED", from, 10s));
    runProgram("xdotool", "keyup alt keyup ctrl");
    EXPECT_TRUE(app.output().waitForLine("[Nuvrel] Hotkey RELEASED", from, 10s));
    runProgram("xdotool", "key alt+a");
    EXPECT_TRUE(app.output().waitForLine("[Nuvrel] Act mode toggled on", from, 10s)) << app.log();
}

}  // namespace
}  // namespace nuvrel::test
