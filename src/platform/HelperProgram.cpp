#include "platform/HelperProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/ChildEnvironment.h"

extern char** environ;

namespace nuvrel {
namespace {

bool isExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> findExecutable(const std::string& name, const std::string& path) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (!isExecutableFile(name)) return std::nullopt;
        return std::filesystem::absolute(name).string();
    }
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty or relative entry names the working directory, which may be anyone's
        // (a downloads folder, a shared checkout): only absolute folders are searched.
        if (dir.empty() || dir.front() != '/') continue;
        const auto candidate = std::filesystem::path(dir) / name;
        if (isExecutableFile(candidate)) return std::filesystem::absolute(candidate).string();
    }
    return std::nullopt;
}

std::optional<pid_t> spawnHelperProgram(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty()) {
        error = "no program to start";
        return std::nullopt;
    }
    const auto program = findExecutable(argv[0], kHelperProgramPath);
    if (!program) {
        error = argv[0] + " is not installed";
        return std::nullopt;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Our environment holds secrets and our descriptors are sockets and files of ours: the
    // program gets neither.
    const ChildEnvironmentBlock env(environ);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program->c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + *program + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return pid;
}

bool runHelperProgram(const std::vector<std::string>& argv) {
    std::string error;
    const auto pid = spawnHelperProgram(argv, error);
    if (!pid) return false;
    int status = 0;
    if (waitpid(*pid, &status, 0) != *pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool startHelperProgram(const std::vector<std::string>& argv) {
    std::string error;
    const auto pid = spawnHelperProgram(argv, error);
    if (!pid) return false;
    std::thread([pid = *pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace nuvrel
