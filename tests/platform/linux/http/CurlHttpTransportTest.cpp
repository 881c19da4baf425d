// The libcurl transport against real loopback servers.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/Errors.h"
#include "core/runtime/Clock.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using test::ChunkWriter;
using test::HttpTestServer;
using test::RawTcpServer;
using test::RecordedRequest;

class CurlHttpTransportTest : public ::testing::Test {
  protected:
    HttpRequest request(std::string method, std::string path, std::string body = {}) {
        HttpRequest r;
        r.method = std::move(method);
        r.url = server.baseUrl() + path;
        r.body = std::move(body);
        return r;
    }

    HttpTestServer server;
    CurlHttpTransport transport;  // after the server: closes its connections first
    CancelToken token;
};

TEST_F(CurlHttpTransportTest, SendsMethodPathQueryHeadersAndBodyAsGiven) {
    server.on("PATCH", "/rest/v1/things", [](const RecordedRequest&) {
        HttpTestServer::Reply reply(201, R"({"ok":true})");
        reply.headers = {{"X-Answer", "42"}};
        return reply;
    });
    struct Case {
        std::string method, path, body;
    };
    for (const auto& c : {Case{"GET", "/rest/v1/things?a=eq.x%20y&b=1", ""},
                          Case{"POST", "/rest/v1/things", R"({"k":"v"})"},
                          Case{"PATCH", "/rest/v1/things?id=eq.1", R"({"n":2})"},
                          Case{"POST", "/rest/v1/empty", ""}}) {
        SCOPED_TRACE(c.method + " " + c.path);
        server.clearRequests();
        auto r = request(c.method, c.path, c.body);
        r.headers = {{"Authorization", "Bearer t"}, {"Prefer", "return=minimal"}};
        if (!c.body.empty()) r.headers.emplace_back("Content-Type", "application/json");
        auto response = transport.send(r, token);

        ASSERT_EQ(server.requestCount(), 1u);
        auto got = server.requests()[0];
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.target, c.path);
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.header("authorization"), "Bearer t");
        EXPECT_EQ(got.header("Prefer"), "return=minimal");
        EXPECT_FALSE(got.header("Expect"));
        if (c.body.empty()) {
            EXPECT_FALSE(got.header("Content-Type"));
        }
        if (c.method == "PATCH") {
            EXPECT_EQ(response.status, 201);
            EXPECT_EQ(response.body, R"({"ok":true})");
            EXPECT_EQ(response.header("x-answer"), "42");
        } else {
            EXPECT_EQ(response.status, 404);
        }
    }
}

TEST_F(CurlHttpTransportTest, StreamDeliversHeadThenEachChunkAsItArrives) {
    std::atomic<int> chunksSeen{0};
    server.onStream("POST", "/stream", [&](const RecordedRequest&, ChunkWriter& w) {
        // Each chunk waits until the client has seen the previous one: a transport that
        // buffered the body would never get there.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(w.waitUntil([&] { return chunksSeen.load() == i; }));
            w.write("data: " + std::to_string(i) + "\n\n");
        }
    });
    int status = 0;
    std::string contentType;
    std::vector<std::string> chunks;
    transport.stream(
        request("POST", "/stream", "{}"), token,
        [&](int s, const HttpHeaders& h) {
            EXPECT_TRUE(chunks.empty());
            status = s;
            for (const auto& [k, v] : h) {
                if (k == "Content-Type") contentType = v;
            }
        },
        [&](std::string_view chunk) {
            chunks.emplace_back(chunk);
            ++chunksSeen;
            return true;
        });
    EXPECT_EQ(status, 200);
    EXPECT_EQ(contentType, "text/event-stream");
    EXPECT_EQ(chunks, (std::vector<std::string>{"data: 0\n\n", "data: 1\n\n", "data: 2\n\n"}));
}

TEST_F(CurlHttpTransportTest, StreamWithEmptyBodyStillDeliversTheHead) {
    server.on("GET", "/nothing", [](const RecordedRequest&) { return HttpTestServer::Reply(204); });
    int status = 0;
    int dataCalls = 0;
    transport.stream(
        request("GET", "/nothing"), token, [&](int s, const HttpHeaders&) { status = s; },
        [&](std::string_view) { return ++dataCalls, true; });
    EXPECT_EQ(status, 204);
    EXPECT_EQ(dataCalls, 0);
}

TEST_F(CurlHttpTransportTest, OnDataReturningFalseEndsTheStreamQuietly) {
    std::atomic<bool> release{false};
    server.onStream("GET", "/stream", [&](const RecordedRequest&, ChunkWriter& w) {
        w.write("first");
        w.waitUntil([&] { return release.load(); });
    });
    std::vector<std::string> chunks;
    transport.stream(
        request("GET", "/stream"), token, [](int, const HttpHeaders&) {},
        [&](std::string_view c) {
            chunks.emplace_back(c);
            return false;
        });
    release = true;
    server.stop();  // its handlers read locals of this test: they end first
    EXPECT_EQ(chunks, std::vector<std::string>{"first"});
}

TEST_F(CurlHttpTransportTest, CancellingWakesAWaitingRequestAtOnce) {
    std::atomic<bool> release{false};
    server.onStream("GET", "/hold", [&](const RecordedRequest&, ChunkWriter& w) {
        w.write("partial");
        w.waitUntil([&] { return release.load(); }, std::chrono::seconds(30));
    });
    server.on("GET", "/silent", [&](const RecordedRequest&) {
        test::waitUntil([&] { return release.load(); }, std::chrono::seconds(30));
        return HttpTestServer::Reply(200);
    });
    // Housekeeping only once a minute, so it cannot be what ends the wait.
    CurlHttpTransport lazy(SystemClock::shared(), std::chrono::seconds(60));
    for (std::string path : {"/hold", "/silent"}) {
        SCOPED_TRACE(path);
        server.clearRequests();
        CancelSource source(SystemClock::shared());
        auto r = request("GET", path);
        r.timeoutSeconds = 600;
        auto result = std::async(std::launch::async, [&] {
            lazy.stream(
                r, source.token(), [](int, const HttpHeaders&) {},
                [](std::string_view) { return true; });
        });
        ASSERT_TRUE(server.waitForRequests(1));
        const auto woken = lazy.cancelWakeups();
        source.cancel();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_THROW(result.get(), CancellationError);
        // libcurl wakes its poll on timers of its own (every 200 ms here), so returning soon
        // alone would not show it: the cancellation itself ended the wait.
        EXPECT_EQ(lazy.cancelWakeups(), woken + 1);
    }
    release = true;
    server.stop();  // its handlers read locals of this test: they end first
}

TEST_F(CurlHttpTransportTest, AlreadyCancelledTokenSendsNothing) {
    CancelSource source(SystemClock::shared());
    source.cancel();
    EXPECT_THROW(transport.send(request("GET", "/x"), source.token()), CancellationError);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CurlHttpTransportTest, SequentialRequestsReuseOneConnection) {
    server.on("GET", "/a", [](const RecordedRequest&) { return HttpTestServer::Reply(200, "a"); });
    server.on("POST", "/b", [](const RecordedRequest&) { return HttpTestServer::Reply(200, "b"); });
    transport.send(request("GET", "/a"), token);  // the warm-up
    EXPECT_EQ(transport.send(request("POST", "/b", "{}"), token).body, "b");
    auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].remotePort, got[1].remotePort);
}

TEST_F(CurlHttpTransportTest, PeerThatDoesNotSpeakHttpGivesStatusMinusOne) {
    RawTcpServer raw("SSH-2.0-OpenSSH_9.2\r\n");
    HttpRequest r;
    r.url = raw.baseUrl() + "/x";
    auto response = transport.send(r, token);
    EXPECT_EQ(response.status, -1);
    EXPECT_EQ(response.body, "SSH-2.0-OpenSSH_9.2\r\n");
}

// The transport error's text is what the overlay shows after "Something went wrong: ".
template <class Call>
std::string transportErrorText(Call call) {
    try {
        call();
    } catch (const TransportError& e) {
        return e.what();
    }
    return "no transport error";
}

TEST_F(CurlHttpTransportTest, DroppedConnectionsAreTransportErrorsInPlainWords) {
    RawTcpServer silent("");
    HttpRequest r;
    r.url = silent.baseUrl() + "/x";
    EXPECT_EQ(transportErrorText([&] { transport.send(r, token); }),
              "The network connection was lost.");

    server.on("GET", "/cut", [](const RecordedRequest&) {
        HttpTestServer::Reply reply(200, R"({"access_token":"abc"})");
        reply.dropBody = true;
        return reply;
    });
    EXPECT_EQ(transportErrorText([&] { transport.send(request("GET", "/cut"), token); }),
              "The network connection was lost.");

    server.onStream("GET", "/cutstream", [](const RecordedRequest&, ChunkWriter& w) {
        w.write("data: a\n\n");
        w.drop();
    });
    std::string seen;
    EXPECT_EQ(transportErrorText([&] {
                  transport.stream(
                      request("GET", "/cutstream"), token, [](int, const HttpHeaders&) {},
                      [&](std::string_view c) { return seen.append(c), true; });
              }),
              "The network connection was lost.");
    EXPECT_EQ(seen, "data: a\n\n");
}

TEST_F(CurlHttpTransportTest, RefusedConnectionIsATransportError) {
    int port;
    {
        RawTcpServer gone("");
        port = gone.port();
    }
    HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    EXPECT_EQ(transportErrorText([&] { transport.send(r, token); }),
              "Could not connect to the server.");
}

TEST_F(CurlHttpTransportTest, TimeoutIsAboutSilenceNotTotalDuration) {
    // The idle timeout runs on a virtual clock, checked often in real time: only the test
    // decides how long the server has been silent.
    ManualClock clock;
    CurlHttpTransport timed(clock, std::chrono::milliseconds(20));
    std::atomic<bool> release{false};
    server.on("GET", "/silent", [&](const RecordedRequest&) {
        test::waitUntil([&] { return release.load(); }, std::chrono::seconds(30));
        return HttpTestServer::Reply(200);
    });
    auto r = request("GET", "/silent");
    r.timeoutSeconds = 1.0;
    auto silent = std::async(std::launch::async, [&] { return timed.send(r, token); });
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(fromSeconds(1.5));
    try {
        silent.get();
        ADD_FAILURE() << "no timeout";
    } catch (const TransportError& e) {
        EXPECT_STREQ(e.what(), "The request timed out.");
    }
    release = true;

    // A stream that keeps talking outlives its timeout several times over: each chunk comes
    // 0.6 s of virtual time after the previous one, 9 s in all against a 1 s timeout.
    constexpr int kChunks = 15;
    std::atomic<int> received{0};
    std::atomic<int> allowed{0};
    server.onStream("GET", "/trickle", [&](const RecordedRequest&, ChunkWriter& w) {
        for (int i = 0; i < kChunks; ++i) {
            ASSERT_TRUE(w.waitUntil([&] { return allowed.load() > i; }, std::chrono::seconds(30)));
            w.write("x");
        }
    });
    auto slow = request("GET", "/trickle");
    slow.timeoutSeconds = 1.0;
    std::string body;
    auto trickle = std::async(std::launch::async, [&] {
        timed.stream(
            slow, token, [](int, const HttpHeaders&) {},
            [&](std::string_view c) {
                body.append(c);
                ++received;
                return true;
            });
    });
    for (int i = 0; i < kChunks; ++i) {
        allowed = i + 1;
        ASSERT_TRUE(test::waitUntil([&] { return received.load() > i; })) << i;
        clock.advance(fromSeconds(0.6));
    }
    trickle.get();
    EXPECT_EQ(body, std::string(kChunks, 'x'));
    server.stop();  // its handlers read locals of this test: they end first
}

TEST_F(CurlHttpTransportTest, SendAsyncCompletesOnThePoolWithResponseOrError) {
    server.on("POST", "/log", [](const RecordedRequest&) { return HttpTestServer::Reply(201); });
    std::promise<std::pair<int, std::string>> ok;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onOtherThread{false};
    transport.sendAsync(request("POST", "/log", "{}"),
                        [&](std::optional<HttpResponse> r, std::string error) {
                            onOtherThread = std::this_thread::get_id() != caller;
                            ok.set_value({r ? r->status : 0, error});
                        });
    auto [status, error] = ok.get_future().get();
    EXPECT_EQ(status, 201);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(onOtherThread);

    RawTcpServer silent("");
    HttpRequest r;
    r.url = silent.baseUrl() + "/x";
    std::promise<std::pair<bool, std::string>> failed;
    transport.sendAsync(r, [&](std::optional<HttpResponse> resp, std::string e) {
        failed.set_value({resp.has_value(), e});
    });
    auto [hasResponse, text] = failed.get_future().get();
    EXPECT_FALSE(hasResponse);
    EXPECT_FALSE(text.empty());
}

TEST(CurlHttpTransportShutdown, DestroyingTheTransportEndsWaitingAsyncRequests) {
    HttpTestServer server;
    std::atomic<bool> release{false};
    server.on("GET", "/hold", [&](const RecordedRequest&) {
        test::waitUntil([&] { return release.load(); }, std::chrono::seconds(30));
        return HttpTestServer::Reply(200);
    });
    std::atomic<int> completions{0};
    std::string error;
    {
        CurlHttpTransport transport;
        HttpRequest r;
        r.url = server.baseUrl() + "/hold";
        transport.sendAsync(r, [&](std::optional<HttpResponse> resp, std::string e) {
            EXPECT_FALSE(resp);
            error = e;
            ++completions;
        });
        ASSERT_TRUE(server.waitForRequests(1));
    }
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(error, CancellationError().what());
    release = true;
    server.stop();  // its handlers read locals of this test: they end first
}

}  // namespace
}  // namespace nuvrel
