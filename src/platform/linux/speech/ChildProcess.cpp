#include "platform/linux/speech/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/ChildEnvironment.h"

extern char** environ;

namespace nuvrel {
namespace {

constexpr std::size_t kStderrKeep = 4096;

ProcessExit fromStatus(int status) {
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
    return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

std::string ProcessExit::describe() const {
    return signalled ? "signal " + std::to_string(code) : "exit code " + std::to_string(code);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool collectStderr) {
    if (argv.empty()) throw std::runtime_error("No program to start");
    int pipeFds[2] = {-1, -1};
    if (collectStderr && pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("Cannot create a pipe: ") + std::strerror(errno));
    }

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (collectStderr) {
        posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors of ours (sockets, files) are not the program's business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setflags(
        &setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Our environment holds secrets: the program gets only the allow-listed variables.
    const ChildEnvironmentBlock env(environ);
    const int rc =
        posix_spawn(&pid_, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), env.data());
    if (collectStderr) close(pipeFds[1]);
    if (rc != 0) {
        if (collectStderr) close(pipeFds[0]);
        pid_ = -1;
        throw std::runtime_error("Cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    stderrFd_ = collectStderr ? pipeFds[0] : -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exit_) terminate(std::chrono::milliseconds(2000));
    if (stderrFd_ >= 0) close(stderrFd_);
}

std::optional<ProcessExit> ChildProcess::poll() {
    if (exit_ || pid_ <= 0) return exit_;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) exit_ = fromStatus(status);
    return exit_;
}

bool ChildProcess::readStderr(int timeoutMs) {
    if (stderrFd_ < 0) {
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    pollfd p{stderrFd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(stderrFd_, buf, sizeof buf);
    if (n > 0) {
        stderr_.append(buf, static_cast<std::size_t>(n));
        if (stderr_.size() > kStderrKeep) stderr_.erase(0, stderr_.size() - kStderrKeep);
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(stderrFd_);
        stderrFd_ = -1;
    }
    return false;
}

std::optional<ProcessExit> ChildProcess::waitUntil(std::chrono::steady_clock::time_point deadline) {
    // Short poll slices: a program may close stderr long before it exits, or never write.
    while (!poll()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        readStderr(static_cast<int>(std::min<long long>(left.count(), 10)));
    }
    // Whatever is already in the pipe; a descendant may hold it open, so do not wait for EOF.
    while (readStderr(0)) {
    }
    return exit_;
}

ProcessExit ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (poll()) return *exit_;
    kill(-pid_, SIGTERM);
    if (auto e = waitUntil(std::chrono::steady_clock::now() + grace)) return *e;
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_ = fromStatus(status);
    return *exit_;
}

}  // namespace nuvrel
