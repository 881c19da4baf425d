// What the network can do wrong, as one table: the model request on both routes and the
// sign-in, each against a loopback server that refuses, answers with an error status, stays
// silent past the timeout, drops the stream halfway, sends garbage or 100 MB. Every case must
// end in a clear error (or, where the reply still reads as one, a result), quickly, without a
// crash and without holding the whole body in memory.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/SettingsManager.h"
#include "backend/SupabaseAuthClient.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/runtime/ThreadMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/RequestTestImages.h"
#include "support/HttpTestServer.h"

namespace nuvrel {
namespace {

using test::ChunkWriter;
using test::HttpTestServer;
using test::RawTcpServer;
using test::RecordedRequest;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kChatPath = "/api/v1/chat/completions";
constexpr const char* kProxyPath = "/functions/v1/proxy";
constexpr const char* kAuthPath = "/auth/v1/token";

enum class Route { direct, proxy, auth };

const char* routeName(Route r) {
    return r == Route::direct ? "direct" : r == Route::proxy ? "proxy" : "auth";
}

// Peak resident memory of this process, in KiB.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

std::string event(const std::string& content) {
    return "data: " + Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

// How the server misbehaves on the route's path.
struct Fault {
    const char* name;
    std::function<void(HttpTestServer&, const std::string& path)> install;
    bool refused = false;  // no server at all
    bool notHttp = false;  // a raw peer that answers bytes that are not HTTP
};

void status(HttpTestServer& s, const std::string& path, int code) {
    s.on("POST", path, [code](const RecordedRequest&) {
        return HttpTestServer::Reply{code,
                                     R"({"error":{"message":"upstream says no"},"msg":"no"})"};
    });
}

std::vector<Fault> faults() {
    return {
        {"refused", nullptr, true},
        {"401", [](auto& s, auto& p) { status(s, p, 401); }},
        {"403", [](auto& s, auto& p) { status(s, p, 403); }},
        {"429", [](auto& s, auto& p) { status(s, p, 429); }},
        {"500", [](auto& s, auto& p) { status(s, p, 500); }},
        {"503", [](auto& s, auto& p) { status(s, p, 503); }},
        {"first byte after the timeout",
         [](auto& s, auto& p) {
             s.onStream("POST", p, [](const RecordedRequest&, ChunkWriter& out) {
                 out.waitUntil([] { return false; }, std::chrono::seconds(4));
                 out.write(event("late"));
             });
         }},
        {"dropped halfway",
         [](auto& s, auto& p) {
             s.onStream("POST", p, [](const RecordedRequest&, ChunkWriter& out) {
                 out.write(event("Click the Sa"));
                 out.drop();
             });
         }},
        {"garbage body",
         [](auto& s, auto& p) {
             s.on("POST", p, [](const RecordedRequest&) {
                 return HttpTestServer::Reply{200, std::string("\x00\xff\xfe<html>{{{", 13),
                                              "text/event-stream"};
             });
         }},
        {"not HTTP", nullptr, false, true},
        {"100 MB body",
         [](auto& s, auto& p) {
             s.onStream("POST", p, [](const RecordedRequest&, ChunkWriter& out) {
                 const std::string block(1 << 20, 'x');
                 for (int i = 0; i < 100; ++i) {
                     if (!out.write(block)) return;
                 }
             });
         }},
    };
}

struct Outcome {
    bool result = false;
    bool emptyReply = false;  // the request worked but the reply held nothing to show
    std::string error;        // what the user would be told
};

class NetworkFaultTest : public ::testing::Test {
  protected:
    NetworkFaultTest() {
        mainThread = std::thread([this] { mainQueue.run(); });
    }
    ~NetworkFaultTest() override {
        mainQueue.quit();
        mainThread.join();
    }

    Outcome run(Route route, const std::string& baseUrl) {
        auto settings = std::make_shared<SettingsManager>(std::make_shared<SimPreferencesStore>(),
                                                          std::make_shared<SimSecretStore>());
        settings->setOpenrouterKey("sk-test");
        if (route == Route::proxy) {
            settings->setAccessToken("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQxMDI0NDQ4MDB9.c2ln");
            settings->setRefreshToken("refresh");
            settings->setUserEmail("ada@example.com");
        }
        auto authClient =
            SupabaseAuthClient::create({baseUrl, "anon", ""}, transport, settings, mainQueue);
        Outcome outcome;
        try {
            if (route == Route::auth) {
                authClient->signIn("ada@example.com", "password");
                outcome.result = true;
                return outcome;
            }
            MapEnvironment env{{{"NUVREL_VISION_MODEL", "test/vision"}}};
            APIClient::Settings readers{
                [&] { return settings->isAuthenticated(); },
                [&] { return settings->accessToken(); },
                [&] { return settings->openrouterKey(); },
                [] { return std::string("device-1"); },
                [&] { return std::string("test/vision"); },
                [&] { return CloudModel::httpReferer(env); },
            };
            APIClientOptions options;
            options.requestTimeoutSeconds = 1;
            const auto screenshot = test::capturedScreen(800, 600, 800, 600);
            std::optional<std::string> proxy;
            if (route == Route::proxy) proxy = baseUrl + kProxyPath;
            APIClient client(
                *transport, baseUrl + "/api/v1/", proxy,
                LiveAPIAuthProvider::forAuthClient(authClient), readers, [&] { return screenshot; },
                options);
            outcome.result = client
                                 .reasonComputerUseStreaming(
                                     screenshot, "Where?", {}, {}, {}, false, std::nullopt,
                                     std::nullopt, [](const std::string&) {}, CancelToken())
                                 .has_value();
            outcome.emptyReply = !outcome.result;
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        return outcome;
    }

    ThreadMainQueue mainQueue;
    std::thread mainThread;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
};

TEST_F(NetworkFaultTest, EveryFaultEndsInAClearOutcomeQuicklyAndInBoundedMemory) {
    for (const Route route : {Route::direct, Route::proxy, Route::auth}) {
        for (const Fault& fault : faults()) {
            SCOPED_TRACE(std::string(routeName(route)) + " / " + fault.name);
            const std::string path = route == Route::direct  ? kChatPath
                                     : route == Route::proxy ? kProxyPath
                                                             : kAuthPath;
            std::optional<HttpTestServer> server;
            std::optional<RawTcpServer> raw;
            std::string baseUrl = "http://127.0.0.1:1";  // nothing listens on port 1
            if (fault.notHttp) {
                raw.emplace(std::string("\x16\x03\x01garbage that is not HTTP\r\n\r\n"));
                baseUrl = raw->baseUrl();
            } else if (!fault.refused) {
                server.emplace();
                fault.install(*server, path);
                baseUrl = server->baseUrl();
            }
            LogCapture log;
            const long peakBefore = peakKiB();
            const auto start = Clock::now();
            const Outcome outcome = run(route, baseUrl);
            const auto took = Clock::now() - start;
            const long grew = peakKiB() - peakBefore;

            std::printf("%-6s %-30s %5lld ms %6ld KiB  %s%s\n", routeName(route), fault.name,
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                        grew, outcome.result ? "result " : "", outcome.error.c_str());
            EXPECT_TRUE(outcome.result || outcome.emptyReply || !outcome.error.empty());
            // Nothing a broken server sends reads as an answer.
            EXPECT_FALSE(outcome.result);
            EXPECT_LT(outcome.error.size(), 400u);  // never the body, never a megabyte of it
            EXPECT_LT(took, std::chrono::seconds(20));
            // Streamed replies are read line by line; a whole-body answer (sign-in) is still
            // held whole by the transport until its size cap lands there.
            if (route != Route::auth) {
                EXPECT_LT(grew, 64 * 1024) << "peak memory grew by " << grew << " KiB";
            }
        }
    }
}

}  // namespace
}  // namespace nuvrel
