#include "platform/linux/wayland/SwayIpc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace nuvrel::sway {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

const char* eventName(EventType type) {
    switch (type) {
        case EventType::Workspace:
            return "workspace";
        case EventType::Output:
            return "output";
        case EventType::Window:
            return "window";
        case EventType::Binding:
            return "binding";
        case EventType::Shutdown:
            return "shutdown";
    }
    return "";
}

}  // namespace

std::string checkedSocketPath(const char* socket, const char* runtimeDir, uid_t uid) {
    namespace fs = std::filesystem;
    if (!socket || !*socket) throw SwayIpcError("SWAYSOCK is not set");
    if (!runtimeDir || !*runtimeDir) throw SwayIpcError("XDG_RUNTIME_DIR is not set");
    fs::path path(socket);
    fs::path runtime(runtimeDir);
    if (!path.is_absolute() || !runtime.is_absolute())
        throw SwayIpcError("the socket path or the runtime folder is not absolute");
    std::error_code ec;
    // Compare real folders, so neither ".." nor a symbolic link can lead elsewhere.
    fs::path folder = fs::canonical(path.parent_path(), ec);
    fs::path runtimeReal = ec ? fs::path() : fs::canonical(runtime, ec);
    if (ec || folder != runtimeReal) throw SwayIpcError("the socket is not in the runtime folder");
    struct stat dir {};
    if (::stat(runtimeReal.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || dir.st_uid != uid ||
        (dir.st_mode & 077) != 0)
        throw SwayIpcError("the runtime folder is not private to this user");
    struct stat sock {};
    if (::lstat(path.c_str(), &sock) != 0) throw SwayIpcError("the socket does not exist");
    if (!S_ISSOCK(sock.st_mode) || sock.st_uid != uid)
        throw SwayIpcError("the socket is not a socket of this user");
    return path.string();
}

std::string socketPathFromEnvironment() {
    return checkedSocketPath(std::getenv("SWAYSOCK"), std::getenv("XDG_RUNTIME_DIR"), ::getuid());
}

SwayConnection::SwayConnection(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) throw SwayIpcError("the sway socket path is too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) throw SwayIpcError(std::string("socket: ") + std::strerror(errno));
    // A local stream socket connects at once or fails; it never reports EINPROGRESS.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw SwayIpcError(std::string("cannot connect to sway: ") + std::strerror(error));
    }
}

SwayConnection::~SwayConnection() {
    if (fd_ >= 0) ::close(fd_);
}

void SwayConnection::send(MessageType type, std::string_view payload, Clock::time_point deadline) {
    const std::string bytes = encodeMessage(type, payload);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, remainingMs(deadline)) == 0)
                throw SwayIpcError("sway did not take the request in time");
            continue;
        }
        throw SwayIpcError(std::string("sway connection broken: ") + std::strerror(errno));
    }
}

std::optional<Message> SwayConnection::receive(Clock::time_point deadline, int wakeFd) {
    for (;;) {
        try {
            if (auto message = reader_.next()) return message;
        } catch (const std::runtime_error& e) {
            throw SwayIpcError(e.what());
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, wakeFd >= 0 ? -1 : remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw SwayIpcError(std::string("poll: ") + std::strerror(errno));
        if (ready == 0) throw SwayIpcError("sway did not answer in time");
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return std::nullopt;
        char buffer[65536];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            reader_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        throw SwayIpcError(n == 0 ? "sway closed the connection"
                                  : std::string("sway connection broken: ") + std::strerror(errno));
    }
}

SwayIpc::SwayIpc(std::string socketPath, std::chrono::milliseconds timeout)
    : path_(std::move(socketPath)), timeout_(timeout) {}

std::string SwayIpc::request(MessageType type, std::string_view payload) {
    std::lock_guard lock(mutex_);
    const auto deadline = Clock::now() + timeout_;
    try {
        if (!connection_) connection_ = std::make_unique<SwayConnection>(path_);
        connection_->send(type, payload, deadline);
        auto reply = connection_->receive(deadline);
        // This connection subscribes to nothing, so anything else is out of step.
        if (!reply || reply->type != static_cast<std::uint32_t>(type))
            throw SwayIpcError("sway answered a different request");
        return std::move(reply->payload);
    } catch (const SwayIpcError&) {
        connection_.reset();  // the stream's position is unknown now
        throw;
    }
}

SwayLayout SwayIpc::tree() {
    auto layout = parseTree(request(MessageType::GetTree));
    if (!layout) throw SwayIpcError("sway's window tree is not readable");
    return std::move(*layout);
}

std::vector<SwayScreen> SwayIpc::outputs() {
    auto screens = parseOutputs(request(MessageType::GetOutputs));
    if (!screens) throw SwayIpcError("sway's output list is not readable");
    return std::move(*screens);
}

std::vector<CommandResult> SwayIpc::command(std::string_view commands) {
    auto results = parseCommandReply(request(MessageType::RunCommand, commands));
    if (!results) throw SwayIpcError("sway's command reply is not readable");
    return std::move(*results);
}

SwayEvents::SwayEvents(const std::string& socketPath, const std::vector<EventType>& events,
                       Handler handler, std::function<void()> closed)
    : connection_(std::make_unique<SwayConnection>(socketPath)),
      handler_(std::move(handler)),
      closed_(std::move(closed)) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    for (EventType type : events) {
        connection_->send(MessageType::Subscribe, std::string("[\"") + eventName(type) + "\"]",
                          deadline);
        for (;;) {
            auto message = connection_->receive(deadline);
            if (message->isEvent()) {
                early_.push_back(std::move(*message));
                continue;
            }
            if (message->type != static_cast<std::uint32_t>(MessageType::Subscribe))
                throw SwayIpcError("sway answered a different request");
            if (parseSuccess(message->payload)) subscribed_.push_back(type);
            break;
        }
    }
    if (subscribed_.empty() && !events.empty()) throw SwayIpcError("sway refused every event");
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw SwayIpcError("pipe2 failed");
    thread_ = std::thread([this] { run(); });
}

SwayEvents::~SwayEvents() {
    if (thread_.joinable()) {
        char byte = 1;
        while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool SwayEvents::subscribed(EventType type) const {
    return std::find(subscribed_.begin(), subscribed_.end(), type) != subscribed_.end();
}

void SwayEvents::run() {
    for (auto& message : early_)
        handler_(static_cast<EventType>(message.eventType()), message.payload);
    early_.clear();
    for (;;) {
        std::optional<Message> message;
        try {
            message = connection_->receive(Clock::time_point::max(), wake_[0]);
        } catch (const SwayIpcError&) {
            if (closed_) closed_();
            return;
        }
        if (!message) return;  // woken to stop
        if (message->isEvent())
            handler_(static_cast<EventType>(message->eventType()), message->payload);
    }
}

}  // namespace nuvrel::sway
