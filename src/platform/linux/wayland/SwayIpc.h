#pragma once
// Talking to sway over its IPC socket: requests with replies (the tree, the outputs, commands)
// and a subscription that delivers events on a thread of its own. The socket's path comes from
// the environment, so it is checked before use: it must be a socket of this user directly in
// this user's private runtime folder.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/wayland/SwayIpcFrame.h"
#include "platform/linux/wayland/SwayReplies.h"

namespace nuvrel::sway {

class SwayIpcError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `socket` ($SWAYSOCK, or the Wayland display's socket) checked against `runtimeDir`
// ($XDG_RUNTIME_DIR) for the user `uid`: an
// absolute path whose folder is the runtime folder, which is a folder of `uid` that no one else
// may enter, and the socket itself is a socket of `uid`. Returns the path or throws
// SwayIpcError saying what is wrong.
std::string checkedSocketPath(const char* socket, const char* runtimeDir, uid_t uid);
// The same for this process's environment and user.
std::string socketPathFromEnvironment();

// One connection; not thread-safe on its own.
class SwayConnection {
  public:
    explicit SwayConnection(const std::string& path);  // throws SwayIpcError
    ~SwayConnection();
    SwayConnection(const SwayConnection&) = delete;
    SwayConnection& operator=(const SwayConnection&) = delete;

    void send(MessageType type, std::string_view payload,
              std::chrono::steady_clock::time_point deadline);
    // The next message, reply or event. Throws SwayIpcError on timeout, a closed or broken
    // connection, or a stream that is not sway's. With `wakeFd` readable it returns nothing.
    std::optional<Message> receive(std::chrono::steady_clock::time_point deadline, int wakeFd = -1);
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    FrameReader reader_;
};

// Requests and replies. Thread-safe: one request at a time. A broken connection is opened again
// on the next request.
class SwayIpc {
  public:
    explicit SwayIpc(std::string socketPath,
                     std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // The reply's payload; throws SwayIpcError.
    std::string request(MessageType type, std::string_view payload = {});
    SwayLayout tree();
    std::vector<SwayScreen> outputs();
    // One result per command of `commands` (sway splits on ';').
    std::vector<CommandResult> command(std::string_view commands);

    const std::string& socketPath() const { return path_; }

  private:
    std::string path_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::unique_ptr<SwayConnection> connection_;
};

// A subscription on a connection of its own; the handler runs on the subscription's thread.
// Each event type is subscribed on its own, as sway refuses a whole list when it does not know
// one of its names (sway 1.7 has no output events).
class SwayEvents {
  public:
    using Handler = std::function<void(EventType type, const std::string& payload)>;
    // Throws SwayIpcError when the socket cannot be reached or refuses every event type.
    // `closed` runs on the thread once when sway goes away (not when this object is destroyed).
    SwayEvents(const std::string& socketPath, const std::vector<EventType>& events, Handler handler,
               std::function<void()> closed = {});
    ~SwayEvents();
    SwayEvents(const SwayEvents&) = delete;
    SwayEvents& operator=(const SwayEvents&) = delete;

    bool subscribed(EventType type) const;

  private:
    void run();

    std::unique_ptr<SwayConnection> connection_;
    std::vector<EventType> subscribed_;
    std::vector<Message> early_;  // events that arrived between the subscribe replies
    Handler handler_;
    std::function<void()> closed_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace nuvrel::sway
