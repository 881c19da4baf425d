#include "LinuxTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/Log.h"
#include "support/TestSupport.h"

extern char** environ;

namespace nuvrel::test {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int stdoutFd) {
    // An entry of `env` replaces the inherited one of its name.
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string_view inherited(*e);
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& extra) {
            return nameOf(extra) == nameOf(inherited);
        });
        if (!replaced) envStrings.emplace_back(inherited);
    }
    for (const auto& extra : env) envStrings.push_back(extra);
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

bool inDesktopSession() {
    const char* display = std::getenv("DISPLAY");
    const char* session = std::getenv("NUVREL_SESSION_DIR");
    return display && *display && session && *session;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawn(argv, env, fds[1]);
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    reader_ = std::thread([this, fd = fds[0]] { readLoop(fd); });
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        int status = 0;
        bool reaped = waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                std::chrono::seconds(3));
        if (!reaped) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (reader_.joinable()) reader_.join();
}

void ChildProcess::readLoop(int fd) {
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            changed_.notify_all();
        }
    }
    close(fd);
}

std::optional<std::string> ChildProcess::waitForLine(
    const std::function<bool(const std::string&)>& match, std::size_t from,
    std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (match(lines_[i])) {
                found = lines_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& exact, std::size_t from,
                                                     std::chrono::milliseconds timeout) {
    return waitForLine([&](const std::string& l) { return l == exact; }, from, timeout);
}

std::vector<std::string> ChildProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t ChildProcess::lineCount() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

bool inSwaySession() {
    const char* sway = std::getenv("SWAYSOCK");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return sway && *sway && wayland && *wayland;
}

std::unique_ptr<ChildProcess> startProbe(std::vector<std::string> args) {
    std::vector<std::string> argv{NUVREL_PROBE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{
                  "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                  inSwaySession() ? "QT_QPA_PLATFORM=wayland" : "QT_QPA_PLATFORM=xcb"});
    EXPECT_TRUE(child->waitForLine("ready")) << "the probe did not start";
    return child;
}

namespace {
std::string gdkBackend() {
    return inSwaySession() ? "GDK_BACKEND=wayland" : "GDK_BACKEND=x11";
}
}  // namespace

std::unique_ptr<ChildProcess> startWidgetFactory() {
    return std::make_unique<ChildProcess>(std::vector<std::string>{"gtk3-widget-factory"},
                                          std::vector<std::string>{gdkBackend()});
}

std::unique_ptr<ChildProcess> startGtk4WidgetFactory() {
    return std::make_unique<ChildProcess>(std::vector<std::string>{"gtk4-widget-factory"},
                                          std::vector<std::string>{gdkBackend()});
}

bool waitForFrontmost(DesktopPorts& desktop, pid_t pid, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            auto front = desktop.workspace().frontmostApplication();
            return front && front->pid == pid;
        },
        timeout);
}

static void collect(AccessibilityPort& ax, const AXElement& e, int depth,
                    std::vector<FoundElement>& out) {
    FoundElement f;
    f.element = e;
    f.depth = depth;
    auto node = ax.readNode(e);
    if (!node) {
        out.push_back(f);
        return;
    }
    f.role = node->role.wire();
    f.subrole = node->subrole.wire();
    f.title = node->title;
    f.description = node->description;
    f.frame = node->frame;
    if (node->role == RoleKind::checkBox || node->role == RoleKind::radioButton)
        f.value = node->checked ? 1.0 : 0.0;
    f.enabled = node->enabled;
    f.focused = node->focused;
    out.push_back(f);
    for (const auto& child : node->children) collect(ax, child, depth + 1, out);
}

std::vector<FoundElement> flatten(AccessibilityPort& ax, const AXElement& root) {
    std::vector<FoundElement> out;
    if (root.valid()) collect(ax, root, 0, out);
    return out;
}

std::vector<FoundElement> waitForTree(
    DesktopPorts& desktop, pid_t pid,
    const std::function<bool(const std::vector<FoundElement>&)>& ready,
    std::chrono::milliseconds timeout) {
    std::vector<FoundElement> elements;
    // A read the application stalled in the middle of holds only part of the tree (the adapter
    // logs the stall): only a whole read counts.
    LogCapture log(true);
    constexpr std::string_view kStalled = "[Nuvrel] AX: application ";
    waitUntil(
        [&] {
            const auto stallsBefore = log.countPrefix(kStalled);
            elements =
                flatten(desktop.accessibility(), desktop.accessibility().applicationElement(pid));
            return log.countPrefix(kStalled) == stallsBefore && ready(elements);
        },
        timeout);
    return elements;
}

bool waitForSettledWindow(DesktopPorts& desktop, pid_t pid, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            auto windows = desktop.windowSystem().onScreenWindows();
            if (!windows) return false;
            auto& ax = desktop.accessibility();
            auto app = ax.applicationElement(pid);
            auto node = ax.readNode(app);
            if (!node || node->children.empty()) return false;
            auto first = ax.readNode(node->children.front());
            if (!first || !first->frame) return false;
            for (const auto& w : *windows) {
                if (w.ownerPid == pid && w.bounds && *w.bounds == *first->frame) return true;
            }
            return false;
        },
        timeout);
}

const FoundElement* findElement(const std::vector<FoundElement>& elements, const std::string& role,
                                const std::string& title) {
    for (const auto& e : elements) {
        if (e.role == role && e.title == title) return &e;
    }
    return nullptr;
}

std::unique_ptr<DesktopPorts> openTestDesktop() {
    std::string error;
    auto desktop = openDesktop(error);
    EXPECT_TRUE(desktop) << error;
    return desktop;
}

int runProgram(std::vector<std::string> argv) {
    pid_t pid = spawn(argv, {}, -1);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace nuvrel::test
