#pragma once
// Loopback servers for the network tests.
//
// HttpTestServer: a real HTTP/1.1 server (cpp-httplib) on 127.0.0.1 at a free port. It records
// every request it receives and answers from handlers the test sets:
//
//     nuvrel::test::HttpTestServer server;              // listening once constructed
//     server.on("POST", "/auth/v1/signup", [](const RecordedRequest& r) {
//         return HttpTestServer::Reply{200, R"({"access_token":"a","refresh_token":"r"})"};
//     });
//     client.baseUrl = server.baseUrl();                // "http://127.0.0.1:PORT"
//     ...
//     ASSERT_TRUE(server.waitForRequests(1));
//     auto r = server.requests()[0];                    // method, path, query, headers, body
//
// Routes match the method and the path exactly (the path without its query). A request that
// matches no route gets 404 (and is recorded all the same). Streaming routes write the body
// in chunks (Transfer-Encoding: chunked) from the handler, which may wait between chunks for
// the test to release it, and may drop the connection instead of ending the body.
//
// With TlsFiles it speaks HTTPS (same routes, same recording) with the given certificate.
//
// RawTcpServer: for the cases HTTP cannot express. Each connection gets a fixed reply (for
// example bytes that are not HTTP, or nothing) after the request head has arrived, then is
// closed.
//
// Both stop in their destructors: pending stream handlers are released (their waits return
// false) and every server thread is joined.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nuvrel::test {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query, exactly as sent (not percent-decoded)
    std::string query;   // the raw query after "?", exactly as sent; empty when none
    std::string target;  // path and query as they appeared in the request line
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int remotePort = 0;  // the client's port: two requests with the same port shared a connection

    // Case-insensitive header lookup; absent when the request did not carry it.
    std::optional<std::string> header(std::string_view name) const;
};

// Handed to a streaming handler to write the body as it goes.
class ChunkWriter {
  public:
    virtual ~ChunkWriter() = default;
    // Sends one chunk at once; false when the client has gone or the server is stopping.
    virtual bool write(std::string_view chunk) = 0;
    // Waits (real time, at most `timeout`) until `condition` holds; false on timeout or when
    // the server is stopping. Use it to hold the body back until the test releases it.
    virtual bool waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) = 0;
    // Ends the response by closing the connection without finishing the chunked body.
    virtual void drop() = 0;
};

class HttpTestServer {
  public:
    struct Reply {
        Reply(int status = 200, std::string body = {}, std::string contentType = "application/json")
            : status(status), body(std::move(body)), contentType(std::move(contentType)) {}
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
        // Sends the status line and headers, then closes the connection before the body.
        bool dropBody = false;
    };
    using Handler = std::function<Reply(const RecordedRequest&)>;
    using StreamHandler = std::function<void(const RecordedRequest&, ChunkWriter&)>;

    // PEM files of the server's certificate (chain) and its private key.
    struct TlsFiles {
        std::string certificate;
        std::string privateKey;
    };

    HttpTestServer();
    explicit HttpTestServer(const std::optional<TlsFiles>& tls);
    // Listening on `port` (0: any free one), as a server coming back where it was.
    HttpTestServer(const std::optional<TlsFiles>& tls, int port);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const;  // "http://127.0.0.1:PORT" (https with TLS), no trailing slash

    // Sets (or replaces) the handler of one method and path. Handlers run on server threads.
    void on(const std::string& method, const std::string& path, Handler handler);
    // A chunked streaming route; `status` and `contentType` are sent before the handler runs.
    void onStream(const std::string& method, const std::string& path, StreamHandler handler,
                  int status = 200, std::string contentType = "text/event-stream");
    // Answers every request that no route matches (default: 404 with an empty body).
    void setFallback(Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Requests received for one path (query ignored), in arrival order.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    // Waits (real time, polling) until at least `n` requests have arrived.
    bool waitForRequests(std::size_t n,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clearRequests();

    // Stops listening and joins the server threads; the destructor calls it.
    void stop();

    struct State;  // shared with the server threads

  private:
    std::shared_ptr<State> state_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

class RawTcpServer {
  public:
    // `reply` is written to each connection once the client's request head has arrived
    // (or at once when `waitForRequest` is false); an empty reply closes without a byte.
    explicit RawTcpServer(std::string reply, bool waitForRequest = true);
    ~RawTcpServer();
    RawTcpServer(const RawTcpServer&) = delete;
    RawTcpServer& operator=(const RawTcpServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const;
    std::size_t connections() const { return connections_.load(); }

  private:
    void loop();
    std::string reply_;
    bool waitForRequest_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<std::size_t> connections_{0};
    std::thread thread_;
};

}  // namespace nuvrel::test
