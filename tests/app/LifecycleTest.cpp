// The process plumbing of the running program: one instance per session over a lock file and
// a socket, and the start-at-login entry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "app/lifecycle/Autostart.h"
#include "app/lifecycle/SingleInstance.h"
#include "core/Environment.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

fs::path privateFolder(const TempDir& dir) {
    const auto folder = dir / "runtime";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0700);
    return folder;
}

TEST(SingleInstanceTest, SecondStartAsksTheFirstToOpenItsPanel) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    SingleInstance first(folder);
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::primary) << first.error();
    EXPECT_FALSE(first.acceptOpenRequest());  // nothing asked yet

    {
        SingleInstance second(folder);
        EXPECT_EQ(second.acquire(), SingleInstance::Outcome::notified) << second.error();
        EXPECT_EQ(second.socketFd(), -1);
    }
    EXPECT_TRUE(first.acceptOpenRequest());
    // The second start removed nothing of the first's.
    EXPECT_TRUE(fs::exists(first.socketPath()));
    EXPECT_TRUE(fs::exists(first.lockPath()));
}

TEST(SingleInstanceTest, LeftoversOfADeadInstanceAreTakenOver) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    fs::path socket, lock;
    {
        SingleInstance gone(folder);
        ASSERT_EQ(gone.acquire(), SingleInstance::Outcome::primary);
        socket = gone.socketPath();
        lock = gone.lockPath();
    }
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(fs::exists(lock));
    // A crashed instance leaves its socket behind, unlocked.
    test::writeFile(socket, "stale");
    SingleInstance next(folder);
    EXPECT_EQ(next.acquire(), SingleInstance::Outcome::primary) << next.error();
    EXPECT_TRUE(fs::is_socket(socket));
}

TEST(SingleInstanceTest, RefusesAFolderOthersCanWriteTo) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    chmod(folder.c_str(), 0777);
    SingleInstance instance(folder);
    EXPECT_EQ(instance.acquire(), SingleInstance::Outcome::failed);
    EXPECT_NE(instance.error().find("not a private folder"), std::string::npos);
    EXPECT_FALSE(fs::exists(instance.lockPath()));

    // A link in place of the folder is refused too.
    const auto link = dir / "link";
    fs::create_directory_symlink(dir.path(), link);
    SingleInstance linked(link);
    EXPECT_EQ(linked.acquire(), SingleInstance::Outcome::failed);
}

// Without a runtime folder the lock goes in the user's own cache folder: another user who
// made /tmp/nuvrel-<uid> first (the name a shared folder would have had) cannot stop the start.
TEST(SingleInstanceTest, WithoutARuntimeFolderAnotherUserCannotTakeOurPlace) {
    if (!test::canActAsOtherUser()) GTEST_SKIP() << "needs root to act as another user";
    const fs::path taken = fs::path("/tmp") / ("nuvrel-" + std::to_string(getuid()));
    if (fs::exists(taken)) GTEST_SKIP() << taken << " exists already";
    ASSERT_EQ(test::runAsOtherUser([&] { return mkdir(taken.c_str(), 0777) == 0 ? 0 : 1; }), 0);
    TempDir home;
    std::optional<SingleInstance::Outcome> outcome;
    fs::path folder;
    {
        test::ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
        test::ScopedVariable cache("XDG_CACHE_HOME", nullptr);
        test::ScopedVariable homeVariable("HOME", home.path().c_str());
        SingleInstance instance;
        outcome = instance.acquire();
        folder = instance.lockPath().parent_path();
        EXPECT_EQ(outcome, SingleInstance::Outcome::primary) << instance.error();
    }
    fs::remove_all(taken);
    EXPECT_EQ(folder, home / ".cache" / "nuvrel");

    // Without a home either, it says why it cannot start.
    test::ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    test::ScopedVariable cache("XDG_CACHE_HOME", nullptr);
    test::ScopedVariable homeVariable("HOME", nullptr);
    SingleInstance homeless;
    EXPECT_EQ(homeless.acquire(), SingleInstance::Outcome::failed);
    EXPECT_NE(homeless.error().find("neither XDG_RUNTIME_DIR nor HOME"), std::string::npos);
}

TEST(AutostartTest, EntryFollowsTheSwitch) {
    TempDir dir;
    MapEnvironment env({{"HOME", (dir / "home").string()}});
    const auto path = Autostart::entryPath(env);
    EXPECT_EQ(path, dir / "home" / ".config" / "autostart" / "nuvrel.desktop");
    EXPECT_FALSE(Autostart::isEnabled(env));

    std::string error;
    ASSERT_TRUE(Autostart::setEnabled(true, "/usr/bin/nuvrel", error, env)) << error;
    EXPECT_TRUE(Autostart::isEnabled(env));
    EXPECT_NE(test::readFile(path).find("\nExec=/usr/bin/nuvrel\n"), std::string::npos);
    ASSERT_TRUE(Autostart::setEnabled(false, "/usr/bin/nuvrel", error, env)) << error;
    EXPECT_FALSE(Autostart::isEnabled(env));
    // Switching off twice is not an error.
    EXPECT_TRUE(Autostart::setEnabled(false, "/usr/bin/nuvrel", error, env)) << error;

    // XDG_CONFIG_HOME wins when it is absolute, and only then.
    MapEnvironment config({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}});
    EXPECT_EQ(Autostart::entryPath(config), fs::path("/c/autostart/nuvrel.desktop"));
    MapEnvironment relative({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}});
    EXPECT_EQ(Autostart::entryPath(relative), fs::path("/h/.config/autostart/nuvrel.desktop"));
}

TEST(AutostartTest, ExecLineQuotesWhatTheEntryFormatReserves) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/nuvrel/bin/nuvrel", "Exec=/opt/nuvrel/bin/nuvrel\n"},
        {"/home/a b/nuvrel", "Exec=\"/home/a b/nuvrel\"\n"},
        {"/home/50%/nuvrel", "Exec=/home/50%%/nuvrel\n"},
        {"/home/$x \"q\"/nuvrel", "Exec=\"/home/\\\\$x \\\\\"q\\\\\"/nuvrel\"\n"},
        // Every other reserved character quotes the path too, or a launcher splits or
        // expands it.
        {"/opt/a;b/nuvrel", "Exec=\"/opt/a;b/nuvrel\"\n"},
        {"/opt/x(1)/nuvrel", "Exec=\"/opt/x(1)/nuvrel\"\n"},
        {"/opt/a|b&c/nuvrel", "Exec=\"/opt/a|b&c/nuvrel\"\n"},
        {"/opt/~*?#<>/nuvrel", "Exec=\"/opt/~*?#<>/nuvrel\"\n"},
        // A line break in the path stays inside the key instead of starting a new one.
        {"/opt/a\nExec=/tmp/evil\n/nuvrel", "Exec=\"/opt/a\\nExec=/tmp/evil\\n/nuvrel\"\n"},
    };
    for (const auto& c : cases) {
        const auto text = Autostart::entryText(c.path);
        EXPECT_NE(text.find(c.exec), std::string::npos) << c.path << "\n" << text;
        EXPECT_EQ(text.find("\nExec=/tmp/evil"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace nuvrel
