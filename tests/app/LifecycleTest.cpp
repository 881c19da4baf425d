// The process plumbing of the running program: one instance per session over a lock file and
// a socket, and the start-at-login entry.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <vector>

#include "app/lifecycle/Autostart.h"
#include "app/lifecycle/SingleInstance.h"
#include "core/Environment.h"
#include "core/Log.h"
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

// What the running instance was asked, in order: "open-panel" or a verb's name.
struct Served {
    std::vector<std::string> requests;
    void serveFrom(SingleInstance& instance) {
        instance.serve([this](const SingleInstance::Request& r) {
            requests.push_back(r.verb ? nameOf(*r.verb) : "open-panel");
        });
    }
};

// A peer's own connection to the socket, as any program of the user could make it.
int connectTo(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendText(int fd, const std::string& text) {
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// Everything the instance answers until it closes the connection.
std::string replyOn(int fd) {
    std::string reply;
    char buffer[64];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    return reply;
}

// Serves until `done` holds, with a deadline.
bool serveUntil(SingleInstance& instance, Served& served, const std::function<bool()>& done) {
    return test::waitUntil([&] {
        served.serveFrom(instance);
        return done();
    });
}

TEST(SingleInstanceTest, SecondStartAsksTheFirstToOpenItsPanel) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    SingleInstance first(folder);
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::primary) << first.error();
    Served served;
    served.serveFrom(first);
    EXPECT_TRUE(served.requests.empty());  // nothing asked yet

    {
        SingleInstance second(folder);
        EXPECT_EQ(second.acquire(), SingleInstance::Outcome::notified) << second.error();
        EXPECT_EQ(second.socketFd(), -1);
    }
    ASSERT_TRUE(serveUntil(first, served, [&] { return !served.requests.empty(); }));
    EXPECT_EQ(served.requests, std::vector<std::string>{"open-panel"});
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

TEST(SingleInstanceTest, ControlVerbsAreAnsweredAndHandedOn) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    std::string error;
    EXPECT_EQ(SingleInstance::sendControl(folder, HotkeyVerb::listenPress, error),
              SingleInstance::ControlOutcome::notRunning);
    EXPECT_FALSE(error.empty());

    SingleInstance instance(folder);
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::primary) << instance.error();
    Served served;
    for (HotkeyVerb verb : {HotkeyVerb::listenToggle, HotkeyVerb::cancel}) {
        auto sent = std::async(std::launch::async, [&] {
            std::string sendError;
            return SingleInstance::sendControl(folder, verb, sendError);
        });
        ASSERT_TRUE(serveUntil(instance, served, [&] {
            return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        EXPECT_EQ(sent.get(), SingleInstance::ControlOutcome::accepted);
    }
    EXPECT_EQ(served.requests, (std::vector<std::string>{"listen-toggle", "cancel"}));
}

TEST(SingleInstanceTest, UnknownAndOverlongRequestsAreRefusedAndLogged) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    SingleInstance instance(folder);
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::primary) << instance.error();
    LogCapture log;
    Served served;
    const std::vector<std::string> requests = {"control reboot\n", "control listen-press extra\n",
                                               "open-panel now\n",
                                               "control " + std::string(100, 'x')};
    for (const std::string& request : requests) {
        const int fd = connectTo(instance.socketPath());
        ASSERT_GE(fd, 0);
        sendText(fd, request);
        ASSERT_TRUE(serveUntil(instance, served, [&] {
            pollfd readable{fd, POLLIN, 0};
            return poll(&readable, 1, 0) == 1;
        }));
        EXPECT_EQ(replyOn(fd), SingleInstance::kRefused) << request;
        close(fd);
    }
    EXPECT_TRUE(served.requests.empty());
    EXPECT_EQ(log.count("[Nuvrel] Refused an unknown request on the instance socket"), 3u);
    EXPECT_EQ(log.count("[Nuvrel] Refused an over-long request on the instance socket"), 1u);
}

// A peer that connects and says nothing (or says it slowly) holds nothing up: the next peer is
// served at once, and the slow one is still heard when its line is complete.
TEST(SingleInstanceTest, SilentPeersDoNotHoldUpOthers) {
    TempDir dir;
    const auto folder = privateFolder(dir);
    SingleInstance instance(folder);
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::primary) << instance.error();
    Served served;
    const int slow = connectTo(instance.socketPath());
    ASSERT_GE(slow, 0);
    sendText(slow, "control listen-");
    const int quick = connectTo(instance.socketPath());
    ASSERT_GE(quick, 0);
    sendText(quick, "control act-toggle\n");
    ASSERT_TRUE(serveUntil(instance, served, [&] { return !served.requests.empty(); }));
    EXPECT_EQ(replyOn(quick), SingleInstance::kAccepted);
    sendText(slow, "press\n");
    ASSERT_TRUE(serveUntil(instance, served, [&] { return served.requests.size() == 2; }));
    EXPECT_EQ(replyOn(slow), SingleInstance::kAccepted);
    EXPECT_EQ(served.requests, (std::vector<std::string>{"act-toggle", "listen-press"}));
    close(quick);
    close(slow);

    // Silent peers beyond the limit push out the oldest; a real request still gets through.
    std::vector<int> silent;
    for (std::size_t i = 0; i < SingleInstance::kMaxPending + 3; ++i) {
        silent.push_back(connectTo(instance.socketPath()));
        served.serveFrom(instance);  // accepted one by one: the backlog is short
    }
    std::string error;
    auto sent = std::async(std::launch::async, [&] {
        return SingleInstance::sendControl(folder, HotkeyVerb::cancel, error);
    });
    ASSERT_TRUE(serveUntil(instance, served, [&] {
        return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(sent.get(), SingleInstance::ControlOutcome::accepted) << error;
    for (int fd : silent) close(fd);
}

// Another user's process that reaches the socket (here: one whose file access is still root's,
// so only the socket's own peer check stands in its way) is refused before it is read.
TEST(SingleInstanceTest, AnotherUsersConnectionIsRefused) {
    ASSERT_TRUE(test::canActAsOtherUser()) << "the suite acts as another user through root";
    TempDir dir;
    const auto folder = privateFolder(dir);
    SingleInstance instance(folder);
    ASSERT_EQ(instance.acquire(), SingleInstance::Outcome::primary) << instance.error();
    LogCapture log;
    const pid_t child =
        test::forkForeignSocketRequest(instance.socketPath(), "control listen-press\n");
    ASSERT_GE(child, 0);
    Served served;
    int status = 0;
    ASSERT_TRUE(
        serveUntil(instance, served, [&] { return waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no uid change, 11: no connection, 12: answered";
    EXPECT_TRUE(served.requests.empty());
    EXPECT_EQ(log.count("[Nuvrel] Refused a connection from another user (uid 65534)"), 1u);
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
