#pragma once
// One running program per user session: the first start holds an advisory lock in the
// session's runtime folder and listens on a Unix socket beside it; a later start finds the
// lock taken, asks the running one over the socket to open its panel, and ends.
//
// The same socket takes the control command's verbs (`nuvrel-cli control VERB`), which the
// running program hands to its hotkey monitor.
//
// Both ends check who is on the other side (the peer's uid must be ours) and the runtime
// folder must belong to us and be closed to others, so another user cannot answer or ask. The
// running program never waits on a peer: connections are read as their bytes arrive.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "voice/HotkeyVerb.h"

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
    // release().
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome acquire();
    // Closes the socket and removes it and the lock file when this process held them; the
    // next start becomes the one instance. Safe to call twice.
    void release();
    const std::string& error() const { return error_; }

    // While primary, a descriptor that becomes readable whenever a peer connects or sends
    // (watch it and call serve()); else -1.
    int socketFd() const { return pollFd_; }

    // What a peer of our own uid asked: to open the panel, or one verb of the control command.
    struct Request {
        std::optional<HotkeyVerb> verb;  // absent: open the panel
    };
    // Accepts and reads whatever is ready, without waiting, and calls `handle` for each
    // complete request. Peers of another uid, unknown requests and over-long lines are refused
    // with a log line; silent peers wait, at most kMaxPending of them.
    void serve(const std::function<void(const Request&)>& handle);

    std::filesystem::path lockPath() const { return folder_ / "nuvrel.lock"; }
    std::filesystem::path socketPath() const { return folder_ / "nuvrel.sock"; }

    static constexpr const char* kOpenPanelRequest = "open-panel\n";
    static constexpr const char* kControlRequest = "control ";  // then the verb and a newline
    static constexpr const char* kAccepted = "accepted\n";
    static constexpr const char* kRefused = "refused\n";
    static constexpr std::size_t kMaxPending = 8;
    static constexpr std::size_t kMaxRequestBytes = 64;

    // The control command's side: sends `verb` to the instance whose socket is in `folder`.
    enum class ControlOutcome { accepted, refused, notRunning };
    static ControlOutcome sendControl(const std::filesystem::path& folder, HotkeyVerb verb,
                                      std::string& error);

  private:
    struct Connection {
        std::string received;
        std::uint64_t order = 0;
    };

    bool folderIsPrivate();
    bool notifyRunning();
    void acceptAll();
    void readFrom(int fd, const std::function<void(const Request&)>& handle);
    void drop(int fd);

    std::filesystem::path folder_;
    std::string error_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int pollFd_ = -1;  // epoll over the listening socket and the connections
    std::map<int, Connection> pending_;
    std::uint64_t accepted_ = 0;
};

}  // namespace nuvrel
