#include "app/lifecycle/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool peerIsOurs(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == getuid();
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
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath().c_str());
    }
    if (lockFd_ >= 0) {
        unlink(lockPath().c_str());
        close(lockFd_);
    }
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

bool SingleInstance::acceptOpenRequest() {
    if (listenFd_ < 0) return false;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    if (peerIsOurs(fd)) {
        pollfd readable{fd, POLLIN, 0};
        char buffer[32] = {};
        // A peer that connects and stays silent must not hold up the main thread for long.
        if (poll(&readable, 1, 500) == 1) {
            const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
            ok = n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == kOpenPanelRequest;
        }
    }
    close(fd);
    return ok;
}

}  // namespace nuvrel
