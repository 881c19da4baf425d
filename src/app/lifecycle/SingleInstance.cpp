#include "app/lifecycle/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"

namespace nuvrel {

namespace {

bool fillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// The peer's uid, when the kernel reports one.
std::optional<uid_t> peerUid(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return credentials.uid;
}

bool peerIsOurs(int fd) {
    return peerUid(fd) == getuid();
}

void sendAll(int fd, const std::string& text) {
    // A reply of a few bytes fits any socket buffer; a peer that stopped reading loses it.
    [[maybe_unused]] auto n = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::filesystem::path SingleInstance::defaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return runtime;
    }
    // A fixed name in a shared folder such as /tmp could be taken by another user first; a
    // folder in our own home can only be made by us.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        return std::filesystem::path(cache) / "nuvrel";
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return std::filesystem::path(home) / ".cache" / "nuvrel";
    }
    return {};
}

SingleInstance::SingleInstance(std::filesystem::path folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    release();
}

void SingleInstance::release() {
    for (const auto& [fd, connection] : pending_) close(fd);
    pending_.clear();
    if (pollFd_ >= 0) close(pollFd_);
    pollFd_ = -1;
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath().c_str());
    }
    listenFd_ = -1;
    if (lockFd_ >= 0) {
        unlink(lockPath().c_str());
        close(lockFd_);
    }
    lockFd_ = -1;
}

bool SingleInstance::folderIsPrivate() {
    if (folder_.empty()) {
        error_ =
            "cannot tell where to keep the instance lock: neither XDG_RUNTIME_DIR nor HOME "
            "is set to an absolute folder";
        return false;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder_.parent_path(), ignored);
    if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = errnoText(("cannot create " + folder_.string()).c_str());
        return false;
    }
    struct stat info {};
    if (lstat(folder_.c_str(), &info) != 0) {
        error_ = errnoText(("cannot read " + folder_.string()).c_str());
        return false;
    }
    // A folder others can write to (or a link planted there) would let them take our place.
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0022) != 0) {
        error_ = folder_.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

SingleInstance::Outcome SingleInstance::acquire() {
    if (!folderIsPrivate()) return Outcome::failed;
    lockFd_ = open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        error_ = errnoText(("cannot open " + lockPath().string()).c_str());
        return Outcome::failed;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        close(lockFd_);
        lockFd_ = -1;
        if (errno != EWOULDBLOCK) {
            error_ = errnoText("cannot lock");
            return Outcome::failed;
        }
        return notifyRunning() ? Outcome::notified : Outcome::failed;
    }

    sockaddr_un address{};
    if (!fillAddress(socketPath(), address)) {
        error_ = "socket path too long: " + socketPath().string();
        return Outcome::failed;
    }
    // Holding the lock, any socket left here belongs to an instance that died.
    unlink(socketPath().c_str());
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath().c_str(), 0600) != 0 || listen(listenFd_, 4) != 0) {
        error_ = errnoText("cannot listen");
        return Outcome::failed;
    }
    pollFd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listenFd_;
    if (pollFd_ < 0 || epoll_ctl(pollFd_, EPOLL_CTL_ADD, listenFd_, &event) != 0) {
        error_ = errnoText("cannot watch the socket");
        return Outcome::failed;
    }
    return Outcome::primary;
}

bool SingleInstance::notifyRunning() {
    sockaddr_un address{};
    if (!fillAddress(socketPath(), address)) {
        error_ = "socket path too long: " + socketPath().string();
        return false;
    }
    // The running instance may still be setting up its socket: try for up to two seconds.
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error_ = errnoText("socket");
            return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            if (!peerIsOurs(fd)) {
                close(fd);
                error_ = "the process on " + socketPath().string() + " belongs to another user";
                return false;
            }
            const std::string request = kOpenPanelRequest;
            const bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(request.size());
            close(fd);
            if (!sent) error_ = errnoText("cannot reach the running instance");
            return sent;
        }
        close(fd);
        pollfd none{};
        poll(&none, 0, 50);  // the only wait: a bounded retry while the first start comes up
    }
    error_ = "another instance holds " + lockPath().string() + " but does not answer";
    return false;
}

void SingleInstance::serve(const std::function<void(const Request&)>& handle) {
    if (pollFd_ < 0) return;
    epoll_event events[16];
    const int ready = epoll_wait(pollFd_, events, 16, 0);
    for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == listenFd_) {
            acceptAll();
        } else {
            readFrom(events[i].data.fd, handle);
        }
    }
}

void SingleInstance::acceptAll() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        const auto uid = peerUid(fd);
        if (uid != getuid()) {
            nvLog(LogLevel::warning, LogCategory::app,
                  "Refused a connection from another user (uid %ld)",
                  uid ? static_cast<long>(*uid) : -1L);
            close(fd);
            continue;
        }
        if (pending_.size() >= kMaxPending) {
            // Peers that connect and stay silent may not pile up: the oldest one goes.
            auto oldest = pending_.begin();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.order < oldest->second.order) oldest = it;
            }
            drop(oldest->first);
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        if (epoll_ctl(pollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        pending_[fd].order = ++accepted_;
    }
}

void SingleInstance::drop(int fd) {
    epoll_ctl(pollFd_, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    pending_.erase(fd);
}

void SingleInstance::readFrom(int fd, const std::function<void(const Request&)>& handle) {
    const auto it = pending_.find(fd);
    if (it == pending_.end()) return;
    std::string& received = it->second.received;
    char buffer[kMaxRequestBytes];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    const auto newline = received.find('\n');
    if (newline == std::string::npos) {
        if (n <= 0) {
            drop(fd);  // the peer left without a whole request
        } else if (received.size() > kMaxRequestBytes) {
            nvLog(LogLevel::warning, LogCategory::app,
                  "Refused an over-long request on the instance socket");
            sendAll(fd, kRefused);
            drop(fd);
        }
        return;
    }
    const std::string line = received.substr(0, newline + 1);
    const std::string control = kControlRequest;
    Request request;
    bool known = line == kOpenPanelRequest;
    if (!known && line.starts_with(control)) {
        request.verb =
            hotkeyVerbNamed(line.substr(control.size(), line.size() - control.size() - 1));
        known = request.verb.has_value();
    }
    if (!known) {
        nvLog(LogLevel::warning, LogCategory::app,
              "Refused an unknown request on the instance socket");
        sendAll(fd, kRefused);
        drop(fd);
        return;
    }
    if (request.verb) {
        nvLog(LogLevel::info, LogCategory::app, "Control: %s", nameOf(*request.verb));
        sendAll(fd, kAccepted);
    }
    drop(fd);
    handle(request);
}

SingleInstance::ControlOutcome SingleInstance::sendControl(const std::filesystem::path& folder,
                                                           HotkeyVerb verb, std::string& error) {
    SingleInstance target(folder);
    sockaddr_un address{};
    if (!fillAddress(target.socketPath(), address)) {
        error = "socket path too long: " + target.socketPath().string();
        return ControlOutcome::notRunning;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoText("socket");
        return ControlOutcome::notRunning;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        error = "Nuvrel is not running";
        return ControlOutcome::notRunning;
    }
    if (!peerIsOurs(fd)) {
        close(fd);
        error = "the process on " + target.socketPath().string() + " belongs to another user";
        return ControlOutcome::notRunning;
    }
    const std::string request = std::string(kControlRequest) + nameOf(verb) + "\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        error = errnoText("cannot reach the running instance");
        close(fd);
        return ControlOutcome::notRunning;
    }
    // The running program answers from its main loop, which may be busy for a moment.
    std::string reply;
    pollfd readable{fd, POLLIN, 0};
    while (reply.find('\n') == std::string::npos && poll(&readable, 1, 5000) == 1) {
        char buffer[32];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (reply == kAccepted) return ControlOutcome::accepted;
    if (reply == kRefused) {
        error = "the running Nuvrel refused the request";
        return ControlOutcome::refused;
    }
    error = "the running Nuvrel did not answer";
    return ControlOutcome::notRunning;
}

}  // namespace nuvrel
