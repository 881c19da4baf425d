// The subcommands that talk to the desktop (X11, AT-SPI, the network, the keyring) live in a
// sibling program, nuvrel-cli-desktop, so that every other subcommand starts without loading
// those libraries. In nuvrel-cli these entry points hand the whole command line over to it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/Commands.h"

namespace nuvrel::cli {

namespace {

// Next to this program, wherever it was installed or built.
std::filesystem::path desktopProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / "nuvrel-cli-desktop";
}

// Replaces this process; returns only when that fails.
int forward(const char* name, const std::vector<std::string>& args) {
    const std::string program = desktopProgram().string();
    std::vector<std::string> words{program, name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::cout.flush();
    execv(program.c_str(), argv.data());
    std::cerr << "nuvrel-cli " << name << ": cannot run " << program << ": " << std::strerror(errno)
              << std::endl;
    return 1;
}

}  // namespace

int runContext(const std::vector<std::string>& args) {
    return forward("context", args);
}
int runAx(const std::vector<std::string>& args) {
    return forward("ax", args);
}
int runCapture(const std::vector<std::string>& args) {
    return forward("capture", args);
}
int runAsk(const std::vector<std::string>& args) {
    return forward("ask", args);
}

int runFeedback(const std::vector<std::string>& args) {
    return forward("feedback", args);
}

int runHistory(const std::vector<std::string>& args) {
    return forward("history", args);
}

int runSimulate(const std::vector<std::string>& args) {
    return forward("simulate", args);
}

int runOverlay(const std::vector<std::string>& args) {
    return forward("overlay", args);
}

int runPermissions(const std::vector<std::string>& args) {
    return forward("permissions", args);
}

}  // namespace nuvrel::cli
