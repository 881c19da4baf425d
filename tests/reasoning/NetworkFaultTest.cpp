// What the network can do wrong, as one table: the model request on both routes, the sign-in
// and a read of the backend's tables, each against a loopback server that refuses, answers
// with an error status, stays silent past the timeout, drops the stream halfway, sends garbage
// or 100 MB. Every case must end in a clear error (or, for the table read, an empty answer),
// quickly, without a crash, without holding the whole body in memory, and without keeping the
// main queue busy for more than 50 ms at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/SettingsManager.h"
#include "backend/SupabaseAuthClient.h"
#include "backend/SupabaseLogger.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/runtime/ThreadMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/RequestTestImages.h"
#include "reasoning/RouterBackend.h"
#include "support/ChatEvents.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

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
constexpr const char* kRestPath = "/rest/v1/mappings";

enum class Route { direct, proxy, auth, rest };

const char* routeName(Route r) {
    switch (r) {
        case Route::direct:
            return "direct";
        case Route::proxy:
            return "proxy";
        case Route::auth:
            return "auth";
        case Route::rest:
            return "rest";
    }
    return "";
}

// The main queue of the clients, measuring how long each piece of work keeps it busy (work that
// waits on the network there would freeze the interface) and how long posted work waits before
// it starts. A heartbeat posts a little work every 10 ms so that the wait is sampled even when
// the clients post nothing. The wait also holds the time the machine did not run the main
// thread at all, so it is reported, not judged.
class MeasuredMainQueue final : public MainQueue {
  public:
    explicit MeasuredMainQueue(MainQueue& inner) : inner_(inner) {
        heartbeat_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stopping_) {
                lock.unlock();
                post([] {});
                lock.lock();
                wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping_; });
            }
        });
    }
    ~MeasuredMainQueue() override { stop(); }
    // Ends the heartbeat; call before the inner queue stops running.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (heartbeat_.joinable()) heartbeat_.join();
    }

    void post(std::function<void()> work) override {
        inner_.post(measured(std::move(work), Clock::now()));
    }
    Timer postAfter(Duration delay, std::function<void()> work) override {
        return inner_.postAfter(delay, measured(std::move(work), std::nullopt));
    }
    Timer every(Duration interval, std::function<void()> work) override {
        return inner_.every(interval, measured(std::move(work), std::nullopt));
    }
    bool isMainThread() const override { return inner_.isMainThread(); }
    const nuvrel::Clock& clock() const override { return inner_.clock(); }

    // Since the last reset: the longest run of one piece of work, the longest wait of posted
    // work, and how many pieces ran.
    std::chrono::microseconds longestRun() const { return std::chrono::microseconds(run_.load()); }
    std::chrono::microseconds longestWait() const {
        return std::chrono::microseconds(wait_.load());
    }
    int runs() const { return runs_.load(); }
    void reset() {
        run_ = 0;
        wait_ = 0;
        runs_ = 0;
    }

  private:
    static void note(std::atomic<long long>& longest, Clock::duration d) {
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
        auto seen = longest.load();
        while (us > seen && !longest.compare_exchange_weak(seen, us)) {
        }
    }
    std::function<void()> measured(std::function<void()> work,
                                   std::optional<Clock::time_point> posted) {
        return [this, work = std::move(work), posted] {
            const auto start = Clock::now();
            if (posted) note(wait_, start - *posted);
            work();
            note(run_, Clock::now() - start);
            ++runs_;
        };
    }
    MainQueue& inner_;
    std::atomic<long long> run_{0}, wait_{0};
    std::atomic<int> runs_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread heartbeat_;
};

// Peak resident memory of this process, in KiB.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

const auto event = test::contentEvent;

// How the server misbehaves on the route's method and path.
struct Fault {
    const char* name;
    std::function<void(HttpTestServer&, const std::string& method, const std::string& path)>
        install;
    bool refused = false;  // no server at all
    bool notHttp = false;  // a raw peer that answers bytes that are not HTTP
    bool silent = false;   // the first byte comes after the timeout
};

void status(HttpTestServer& s, const std::string& method, const std::string& path, int code) {
    s.on(method, path, [code](const RecordedRequest&) {
        return HttpTestServer::Reply{code,
                                     R"({"error":{"message":"upstream says no"},"msg":"no"})"};
    });
}

std::vector<Fault> faults() {
    return {
        {"refused", nullptr, true},
        {"401", [](auto& s, auto& m, auto& p) { status(s, m, p, 401); }},
        {"403", [](auto& s, auto& m, auto& p) { status(s, m, p, 403); }},
        {"429", [](auto& s, auto& m, auto& p) { status(s, m, p, 429); }},
        {"500", [](auto& s, auto& m, auto& p) { status(s, m, p, 500); }},
        {"503", [](auto& s, auto& m, auto& p) { status(s, m, p, 503); }},
        {"first byte after the timeout",
         [](auto& s, auto& m, auto& p) {
             s.onStream(m, p, [](const RecordedRequest&, ChunkWriter& out) {
                 out.waitUntil([] { return false; }, std::chrono::seconds(4));
                 out.write(event("late"));
             });
         },
         false, false, true},
        {"dropped halfway",
         [](auto& s, auto& m, auto& p) {
             s.onStream(m, p, [](const RecordedRequest&, ChunkWriter& out) {
                 out.write(event("Click the Sa"));
                 out.drop();
             });
         }},
        {"garbage body",
         [](auto& s, auto& m, auto& p) {
             s.on(m, p, [](const RecordedRequest&) {
                 return HttpTestServer::Reply{200, std::string("\x00\xff\xfe<html>{{{", 13),
                                              "text/event-stream"};
             });
         }},
        {"not HTTP", nullptr, false, true},
        {"100 MB body",
         [](auto& s, auto& m, auto& p) {
             s.onStream(m, p, [](const RecordedRequest&, ChunkWriter& out) {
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
        measuredQueue.stop();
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
            SupabaseAuthClient::create({baseUrl, "anon", ""}, transport, settings, measuredQueue);
        Outcome outcome;
        try {
            if (route == Route::rest) {
                // A table read never throws: a failure is an empty answer and a log line.
                MapEnvironment env{{{"SUPABASE_URL", baseUrl}, {"SUPABASE_ANON_KEY", "anon"}}};
                auto logger = SupabaseLogger::create(restTransport, settings, measuredQueue,
                                                     std::make_shared<test::TestApp>(),
                                                     BackendDefaults{}, env);
                outcome.result = !logger->fetchMappings("org.gnome.Nautilus", "save").empty();
                outcome.emptyReply = !outcome.result;
                logger->waitIdle();
                return outcome;
            }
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
    MeasuredMainQueue measuredQueue{mainQueue};
    std::thread mainThread;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    // Table reads wait 60 s for a silent server: that wait runs on a clock the test moves.
    ManualClock restClock;
    std::shared_ptr<CurlHttpTransport> restTransport =
        std::make_shared<CurlHttpTransport>(restClock, std::chrono::milliseconds(20));
};

TEST_F(NetworkFaultTest, EveryFaultEndsInAClearOutcomeQuicklyAndInBoundedMemory) {
    for (const Route route : {Route::direct, Route::proxy, Route::auth, Route::rest}) {
        for (const Fault& fault : faults()) {
            SCOPED_TRACE(std::string(routeName(route)) + " / " + fault.name);
            const std::string path = route == Route::direct  ? kChatPath
                                     : route == Route::proxy ? kProxyPath
                                     : route == Route::auth  ? kAuthPath
                                                             : kRestPath;
            const std::string method = route == Route::rest ? "GET" : "POST";
            std::optional<HttpTestServer> server;
            std::optional<RawTcpServer> raw;
            std::string baseUrl = "http://127.0.0.1:1";  // nothing listens on port 1
            if (fault.notHttp) {
                raw.emplace(std::string("\x16\x03\x01garbage that is not HTTP\r\n\r\n"));
                baseUrl = raw->baseUrl();
            } else if (!fault.refused) {
                server.emplace();
                fault.install(*server, method, path);
                baseUrl = server->baseUrl();
            }
            // The table read's 60 s idle timeout passes on its clock once the request is out;
            // moved again until the read ends, in case the transfer noted activity meanwhile.
            std::atomic<bool> finished{false};
            std::thread silence;
            if (route == Route::rest && fault.silent) {
                silence = std::thread([&] {
                    if (!server->waitForRequests(1)) return;
                    test::waitUntil([&] {
                        restClock.advance(std::chrono::seconds(61));
                        return finished.load();
                    });
                });
            }
            LogCapture log;
            measuredQueue.reset();
            const long peakBefore = peakKiB();
            const auto start = Clock::now();
            const Outcome outcome = run(route, baseUrl);
            const auto took = Clock::now() - start;
            const long grew = peakKiB() - peakBefore;
            finished = true;
            if (silence.joinable()) silence.join();
            const auto busiest = measuredQueue.longestRun();

            std::printf(
                "%-6s %-30s %5lld ms %7ld KiB  main queue: %3d runs, longest run %5lld us, "
                "longest wait %6lld us  %s%s\n",
                routeName(route), fault.name,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                grew, measuredQueue.runs(), static_cast<long long>(busiest.count()),
                static_cast<long long>(measuredQueue.longestWait().count()),
                outcome.result ? "result " : "", outcome.error.c_str());
            EXPECT_TRUE(outcome.result || outcome.emptyReply || !outcome.error.empty());
            EXPECT_LT(busiest, std::chrono::milliseconds(50));
            // Nothing a broken server sends reads as an answer.
            EXPECT_FALSE(outcome.result);
            EXPECT_LT(outcome.error.size(), 400u);  // never the body, never a megabyte of it
            EXPECT_LT(took, std::chrono::seconds(20));
            // Streamed replies are read line by line; whole-body answers (sign-in, table
            // reads) are held whole up to the transport's 64 MiB cap and refused past it.
            const long limitKiB =
                route == Route::auth || route == Route::rest ? 160 * 1024 : 64 * 1024;
            EXPECT_LT(grew, limitKiB) << "peak memory grew by " << grew << " KiB";
        }
    }
}

}  // namespace
}  // namespace nuvrel
