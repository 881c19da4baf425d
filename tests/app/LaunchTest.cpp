// The real `nuvrel` started in the private desktop session: its launch lines, the panel that
// opens by itself, the single instance, a clean exit on SIGTERM and the hotkeys through XTest.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LinuxTestSupport.h"
#include "backend/SettingsManager.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/linux/store/LibsecretSecretStore.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// A viewable window titled `title` anywhere in the first two levels below the root.
bool windowTitledShown(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool found = false;
    std::vector<Window> level{DefaultRootWindow(display)};
    for (int depth = 0; depth < 3 && !found; ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            Window root = 0, parentOut = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) continue;
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes{};
                if (!XGetWindowAttributes(display, children[i], &attributes) ||
                    attributes.map_state != IsViewable)
                    continue;
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name) {
                    found = title == name;
                    XFree(name);
                }
                next.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        level = std::move(next);
    }
    XCloseDisplay(display);
    return found;
}

// nuvrel with its output (stderr included) read line by line, started through a shell that
// reports the program's pid and, once it ends, its exit status.
class Nuvrel {
  public:
    explicit Nuvrel(std::vector<std::string> env = {})
        : process_({"/bin/sh", "-c", "\"$0\" 2>&1 & echo \"pid=$!\"; wait $!; echo \"exit=$?\"",
                    NUVREL_PROGRAM_PATH},
                   std::move(env)) {
        auto line =
            process_.waitForLine([](const std::string& l) { return startsWith(l, "pid="); });
        if (line) pid_ = std::stoi(line->substr(4));
    }
    // The program, not only its shell, must end: it holds the output pipe open.
    ~Nuvrel() {
        if (pid_ > 0 && kill(pid_, 0) == 0) {
            kill(pid_, SIGTERM);
            if (!waitForExit()) kill(pid_, SIGKILL);
        }
    }
    Nuvrel(const Nuvrel&) = delete;
    Nuvrel& operator=(const Nuvrel&) = delete;

    pid_t pid() const { return pid_; }
    ChildProcess& output() { return process_; }
    bool waitFor(const std::string& line, std::chrono::milliseconds timeout = 20s) {
        return process_.waitForLine(line, 0, timeout).has_value();
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 10s) {
        auto line = process_.waitForLine(
            [](const std::string& l) { return startsWith(l, "exit="); }, 0, timeout);
        if (!line) return std::nullopt;
        return std::stoi(line->substr(5));
    }

  private:
    ChildProcess process_;
    pid_t pid_ = -1;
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
    EXPECT_TRUE(app.output().waitForLine("[Nuvrel] Act mode toggled on", from, 10s)) << [&] {
        std::string all;
        for (const auto& line : app.output().lines()) all += line + "\n";
        return all;
    }();
}

}  // namespace
}  // namespace nuvrel::test
