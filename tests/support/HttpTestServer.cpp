#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nuvrel::test {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// cpp-httplib adds the socket addresses to the request's headers; they were never sent.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    auto q = req.target.find('?');
    r.path = req.target.substr(0, q);
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        if (!isPseudoHeader(name)) r.headers.emplace_back(name, value);
    }
    r.body = req.body;
    r.remotePort = req.remote_port;
    return r;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (equalsIgnoringCase(k, name)) return v;
    }
    return std::nullopt;
}

struct Route {
    std::string method;
    std::string path;
    HttpTestServer::Handler handler;
    HttpTestServer::StreamHandler stream;
    int status = 200;
    std::string contentType;
};

struct HttpTestServer::State {
    std::unique_ptr<httplib::Server> server;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::vector<Route> routes;
    Handler fallback;
    std::atomic<bool> stopping{false};

    std::optional<Route> route(const std::string& method, const std::string& path) const {
        std::lock_guard lock(mutex);
        for (const auto& r : routes) {
            if (r.method == method && r.path == path) return r;
        }
        return std::nullopt;
    }
};

namespace {

class SinkWriter final : public ChunkWriter {
  public:
    SinkWriter(httplib::DataSink& sink, const std::atomic<bool>& stopping)
        : sink_(sink), stopping_(stopping) {}
    bool write(std::string_view chunk) override {
        if (stopping_ || dropped_ || !sink_.is_writable()) return false;
        return sink_.write(chunk.data(), chunk.size());
    }
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (stopping_ || std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void drop() override { dropped_ = true; }
    bool dropped() const { return dropped_; }

  private:
    httplib::DataSink& sink_;
    const std::atomic<bool>& stopping_;
    bool dropped_ = false;
};

void answer(const HttpTestServer::Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (reply.dropBody) {
        // Announce a body, then fail to provide it: the connection closes after the head.
        res.set_content_provider(reply.body.size() + 1, reply.contentType,
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.set_content(reply.body, reply.contentType);
}

}  // namespace

HttpTestServer::HttpTestServer() : HttpTestServer(std::nullopt) {}

HttpTestServer::HttpTestServer(const std::optional<TlsFiles>& tls) : HttpTestServer(tls, 0) {}

HttpTestServer::HttpTestServer(const std::optional<TlsFiles>& tls, int port)
    : state_(std::make_shared<State>()), tls_(tls.has_value()) {
    if (tls) {
        auto secure =
            std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->privateKey.c_str());
        if (!secure->is_valid())
            throw std::runtime_error("HttpTestServer: cannot load the certificate or key");
        state_->server = std::move(secure);
    } else {
        state_->server = std::make_unique<httplib::Server>();
    }
    auto& server = *state_->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Bounds how long a kept-alive connection of a client that never closes can delay stop().
    server.set_keep_alive_timeout(2);

    std::weak_ptr<State> weak = state_;
    auto dispatch = [weak](const httplib::Request& req, httplib::Response& res) {
        auto state = weak.lock();
        if (!state) return;
        RecordedRequest recorded = record(req);
        {
            std::lock_guard lock(state->mutex);
            state->requests.push_back(recorded);
        }
        auto route = state->route(recorded.method, recorded.path);
        if (route && route->stream) {
            res.status = route->status;
            auto handler = route->stream;
            res.set_chunked_content_provider(
                route->contentType, [state, handler, recorded](size_t, httplib::DataSink& sink) {
                    SinkWriter writer(sink, state->stopping);
                    handler(recorded, writer);
                    if (writer.dropped() || state->stopping) return false;
                    sink.done();
                    return true;
                });
            return;
        }
        Handler handler = route ? route->handler : Handler{};
        if (!handler) {
            std::lock_guard lock(state->mutex);
            handler = state->fallback;
        }
        answer(handler ? handler(recorded) : Reply{404, "", "text/plain"}, res);
    };
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
    server.Put(".*", dispatch);
    server.Patch(".*", dispatch);
    server.Delete(".*", dispatch);
    server.Options(".*", dispatch);

    port_ = port == 0 ? server.bind_to_any_port("127.0.0.1")
                      : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("HttpTestServer: cannot bind 127.0.0.1");
    thread_ = std::thread([state = state_] { state->server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost; wait until it does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpTestServer::~HttpTestServer() {
    stop();
}

void HttpTestServer::stop() {
    if (!thread_.joinable()) return;
    state_->stopping = true;
    state_->server->stop();
    thread_.join();
}

std::string HttpTestServer::baseUrl() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void HttpTestServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    auto& routes = state_->routes;
    routes.erase(
        std::remove_if(routes.begin(), routes.end(),
                       [&](const Route& r) { return r.method == method && r.path == path; }),
        routes.end());
    routes.push_back(Route{method, path, std::move(handler), {}, 200, {}});
}

void HttpTestServer::onStream(const std::string& method, const std::string& path,
                              StreamHandler handler, int status, std::string contentType) {
    std::lock_guard lock(state_->mutex);
    auto& routes = state_->routes;
    routes.erase(
        std::remove_if(routes.begin(), routes.end(),
                       [&](const Route& r) { return r.method == method && r.path == path; }),
        routes.end());
    routes.push_back(Route{method, path, {}, std::move(handler), status, std::move(contentType)});
}

void HttpTestServer::setFallback(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->fallback = std::move(handler);
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t HttpTestServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

std::vector<RecordedRequest> HttpTestServer::requestsTo(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : state_->requests) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

bool HttpTestServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (requestCount() < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void HttpTestServer::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

RawTcpServer::RawTcpServer(std::string reply, bool waitForRequest)
    : reply_(std::move(reply)), waitForRequest_(waitForRequest) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        if (listenFd_ >= 0) ::close(listenFd_);
        throw std::runtime_error("RawTcpServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
}

RawTcpServer::~RawTcpServer() {
    char c = 'x';
    (void)!::write(wakeFd_[1], &c, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

std::string RawTcpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RawTcpServer::loop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        if (waitForRequest_) {
            // Read until the end of the request head (or the client gives up).
            std::string head;
            char buf[4096];
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (head.find("\r\n\r\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                pollfd pfd[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
                if (::poll(pfd, 2, 100) <= 0) continue;
                if (pfd[1].revents) break;
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
        }
        size_t sent = 0;
        while (sent < reply_.size()) {
            ssize_t n = ::send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

}  // namespace nuvrel::test
