#pragma once
// One running program per user session: the first start holds an advisory lock in the
// session's runtime folder and listens on a Unix socket beside it; a later start finds the
// lock taken, asks the running one over the socket to open its panel, and ends.
//
// Both ends check who is on the other side (the peer's uid must be ours) and the runtime
// folder must belong to us and be closed to others, so another user cannot answer or ask.

#include <filesystem>
#include <optional>
#include <string>

namespace nuvrel {

class SingleInstance {
  public:
    enum class Outcome {
        primary,   // this process is the one instance; listen on socketFd()
        notified,  // another instance runs and was asked to open its panel
        failed,    // neither: error() says why
    };

    // $XDG_RUNTIME_DIR; without it a folder in the user's cache ($XDG_CACHE_HOME/nuvrel, else
    // ~/.cache/nuvrel), which no other user can make first; empty when neither is known.
    static std::filesystem::path defaultFolder();

    explicit SingleInstance(std::filesystem::path folder = defaultFolder());
    // Closes the socket and removes it and the lock file when this process held them.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome acquire();
    const std::string& error() const { return error_; }

    // The listening socket while primary (non-blocking), else -1.
    int socketFd() const { return listenFd_; }
    // Accepts one pending request; true when a peer of our own uid asked to open the panel.
    bool acceptOpenRequest();

    std::filesystem::path lockPath() const { return folder_ / "nuvrel.lock"; }
    std::filesystem::path socketPath() const { return folder_ / "nuvrel.sock"; }

    static constexpr const char* kOpenPanelRequest = "open-panel\n";

  private:
    bool folderIsPrivate();
    bool notifyRunning();

    std::filesystem::path folder_;
    std::string error_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

}  // namespace nuvrel
