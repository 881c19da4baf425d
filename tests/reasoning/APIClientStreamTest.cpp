// The vision request end to end over the real libcurl transport against a loopback server:
// what is sent on each route, how the streamed reply is read, and how failures surface.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/SettingsManager.h"
#include "backend/SupabaseAuthClient.h"
#include "core/Base64.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ThreadMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/RequestTestImages.h"
#include "support/ChatEvents.h"
#include "support/HttpTestServer.h"

namespace nuvrel {
namespace {

using test::ChunkWriter;
using test::HttpTestServer;
using test::RecordedRequest;
using Json = nlohmann::json;

constexpr const char* kChatPath = "/api/v1/chat/completions";
constexpr const char* kProxyPath = "/functions/v1/proxy";

const auto event = test::contentEvent;

// The JPEG inside the request's data URL.
std::optional<test::DecodedJpeg> sentImage(const Json& body) {
    const std::string url = body["messages"][1]["content"][0]["image_url"]["url"];
    const std::string prefix = "data:image/jpeg;base64,";
    if (url.rfind(prefix, 0) != 0) return std::nullopt;
    auto bytes = base64Decode(std::string_view(url).substr(prefix.size()));
    if (!bytes) return std::nullopt;
    return test::decodeJpeg(*bytes);
}

AXElementInfo element(ElementRole role, std::string label) {
    AXElementInfo e;
    e.role = std::move(role);
    e.label = std::move(label);
    return e;
}

// For clients that must not send anything: every use is a test failure.
class NoNetwork final : public HttpTransport {
  public:
    HttpResponse send(const HttpRequest& request, const CancelToken&) override {
        ADD_FAILURE() << "sent " << request.url;
        throw TransportError("no network");
    }
    void stream(const HttpRequest& request, const CancelToken&,
                const std::function<void(int, const HttpHeaders&)>&,
                const std::function<bool(std::string_view)>&) override {
        ADD_FAILURE() << "streamed " << request.url;
        throw TransportError("no network");
    }
    void sendAsync(HttpRequest request,
                   std::function<void(std::optional<HttpResponse>, std::string)>) override {
        ADD_FAILURE() << "sent " << request.url;
    }
};

class APIClientStreamTest : public ::testing::Test {
  protected:
    APIClientStreamTest() {
        settings->setOpenrouterKey("sk-router");
        fresh = test::capturedScreen(1512, 982, 1512, 982);
    }

    APIClient::Settings readers() {
        return APIClient::Settings{
            [this] { return settings->isAuthenticated(); },
            [this] { return settings->accessToken(); },
            [this] { return settings->openrouterKey(); },
            [] { return std::string("device-1"); },
            [this] { return CloudModel::vision(*preferences, env); },
            [this] { return CloudModel::httpReferer(env); },
        };
    }
    std::unique_ptr<APIClient> makeClient(std::optional<std::string> proxy = std::nullopt,
                                          double timeoutSeconds = 10) {
        APIClientOptions options;
        options.requestTimeoutSeconds = timeoutSeconds;
        return std::make_unique<APIClient>(
            transport, server.baseUrl() + "/api/v1/", std::move(proxy), auth, readers(),
            [this] { return fresh; }, options);
    }

    std::string proxyURL() const { return server.baseUrl() + kProxyPath; }

    void signIn(const std::string& token = "access-1") {
        settings->setAccessToken(token);
        settings->setRefreshToken("refresh-1");
        settings->setUserEmail("ada@example.com");
    }

    // Streams `chunks` as one reply each time the chat path is asked.
    void replyWith(std::vector<std::string> chunks, const std::string& path = kChatPath) {
        server.onStream("POST", path, [chunks](const RecordedRequest&, ChunkWriter& out) {
            for (const auto& c : chunks) out.write(c);
        });
    }

    std::optional<ComputerUseResult> ask(APIClient& client,
                                         const CancelToken& token = CancelToken(),
                                         APIClient::OnToken onToken = nullptr) {
        if (!onToken) onToken = [this](const std::string& c) { captions.push_back(c); };
        return client.reasonComputerUseStreaming(
            screenshot, "Where do I save?", history, context,
            {element(RoleKind::button, "Save"), element(RoleKind::staticText, "Title"),
             element(RoleKind::menuItem, "Close")},
            false, std::nullopt, std::nullopt, onToken, token);
    }

    Json sentBody(std::size_t i = 0) const { return Json::parse(server.requests().at(i).body); }

    HttpTestServer server;
    CurlHttpTransport transport;
    std::shared_ptr<SimPreferencesStore> preferences = std::make_shared<SimPreferencesStore>();
    std::shared_ptr<SettingsManager> settings =
        std::make_shared<SettingsManager>(preferences, std::make_shared<SimSecretStore>());
    MapEnvironment env{
        {{"NUVREL_VISION_MODEL", "test/vision"}, {"NUVREL_HTTP_REFERER", "https://nuvrel.test"}}};
    std::shared_ptr<APIAuthProvider> auth =
        std::make_shared<LiveAPIAuthProvider>([this](const CancelToken&) { ++refreshes; });
    std::atomic<int> refreshes{0};
    std::optional<CapturedScreen> fresh;
    CapturedScreen screenshot = test::capturedScreen(1024, 768, 1024, 768);
    std::vector<SessionMessage> history;
    std::optional<AppContext> context;
    std::vector<std::string> captions;
};

TEST_F(APIClientStreamTest, DirectRouteSendsTheRequestAndReadsAChoppyStream) {
    LogCapture log;
    const std::string reply =
        ": keep-alive\r\n\r\n"
        "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\r\n" +
        event("Klicke auf „Spei") + event("chern“.\n---ACTION---\nx=640\ny=400\n") +
        event("action=click\nis_final_step=true") + "data: [DONE]\n\n" + event(" after done");
    // Cut mid-line, inside a multi-byte character and between CR and LF.
    const std::size_t cutInsideChar = reply.find("\xE2\x80\x9E") + 1;
    replyWith({reply.substr(0, 5), reply.substr(5, 60), reply.substr(65, cutInsideChar - 65),
               reply.substr(cutInsideChar, 3), reply.substr(cutInsideChar + 3)});
    auto client = makeClient();

    const auto result = ask(*client);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->caption, "Klicke auf „Speichern“.");
    // Fresh capture 1512x982 points -> 1280x800 pixels; pixel (640, 400) is the middle.
    ASSERT_TRUE(result->screenPoint);
    EXPECT_EQ(*result->screenPoint, (Point{756, 491}));
    EXPECT_EQ(captions, (std::vector<std::string>{"Klicke auf „Spei", "Klicke auf „Speichern“.",
                                                  "Klicke auf „Speichern“."}));
    EXPECT_EQ(refreshes, 0);

    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.path, kChatPath);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-router");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("HTTP-Referer"), "https://nuvrel.test");
    EXPECT_EQ(request.header("X-Title"), "Nuvrel");
    const Json body = Json::parse(request.body);
    EXPECT_EQ(body["model"], "test/vision");
    EXPECT_EQ(body["max_tokens"], 2048);
    EXPECT_TRUE(body["temperature"].is_number_integer());
    EXPECT_EQ(body["temperature"], 0);
    EXPECT_EQ(body["stream"], true);
    for (const char* key : {"request_type", "device_id", "difficulty_hints"}) {
        EXPECT_FALSE(body.contains(key)) << key;
    }
    EXPECT_EQ(body["messages"][0]["role"], "system");
    // The system prompt speaks of the image actually sent.
    ASSERT_TRUE(body["messages"][0]["content"].is_string());
    const std::string system = body["messages"][0]["content"];
    EXPECT_TRUE(system.starts_with("You are Nuvrel")) << system;
    EXPECT_NE(system.find("A screenshot (1280x800px, top-left origin)"), std::string::npos);
    EXPECT_NE(system.find("Coordinates are pixels in the 1280x800 image"), std::string::npos);
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"][1]["text"],
              "The user asked: \"Where do I save?\"\n\nInteractive UI elements on screen:\n[0] "
              "AXButton \"Save\"\n[1] AXMenuItem \"Close\"");
    const auto image = sentImage(body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 800);

    EXPECT_TRUE(
        log.contains("[Nuvrel] Vision streaming: sending 1280x800 screenshot (2 AX elements) "
                     "model=test/vision"));
    EXPECT_TRUE(log.contains("[Nuvrel] Vision streaming: completed, 80 chars"));
}

TEST_F(APIClientStreamTest, CallersScreenshotIsTheFallbackForAFailedCapture) {
    fresh.reset();
    replyWith({event("Right there."), "data: [DONE]\n"});
    auto client = makeClient();
    ASSERT_TRUE(ask(*client));
    const auto image = sentImage(sentBody());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1024);
    EXPECT_EQ(image->height, 768);

    screenshot.jpegData = Bytes(64, 'x');  // undecodable
    try {
        ask(*client);
        FAIL() << "expected an error";
    } catch (const NuvrelError& e) {
        EXPECT_EQ(std::string(e.what()), "AI reasoning failed: Screenshot resize failed");
    }
    EXPECT_EQ(server.requestCount(), 1u);

    // A capture that kept its pixels is prepared from them: its JPEG is never decoded.
    auto pixels = std::make_shared<Image>();
    pixels->width = 1024;
    pixels->height = 768;
    pixels->rgba.assign(static_cast<std::size_t>(1024) * 768 * 4, 200);
    screenshot.image = pixels;
    ASSERT_TRUE(ask(*client));
    const auto fromPixels = sentImage(sentBody(1));
    ASSERT_TRUE(fromPixels);
    EXPECT_EQ(fromPixels->width, 1024);
    EXPECT_EQ(fromPixels->height, 768);
}

TEST_F(APIClientStreamTest, ProxyRouteCarriesTheTokenAndTheHintsButNoModel) {
    signIn();
    replyWith({event("Here."), "data: [DONE]\n"}, kProxyPath);
    history = {{"user", "a", {}},      {"assistant", "b", {}}, {"user", "c", {}},
               {"assistant", "d", {}}, {"user", "e", {}},      {"assistant", "f", {}}};
    LogCapture log;
    auto client = makeClient(proxyURL());
    ASSERT_TRUE(ask(*client));

    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.path, kProxyPath);
    EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("HTTP-Referer"));
    EXPECT_FALSE(request.header("X-Title"));
    const Json body = Json::parse(request.body);
    EXPECT_FALSE(body.contains("model"));
    EXPECT_EQ(body["request_type"], "vision");
    EXPECT_EQ(body["device_id"], "device-1");
    EXPECT_EQ(body["difficulty_hints"],
              Json::parse(R"({"query_keywords":["where","save"],"app_category":"unknown",
                  "element_count":3,"has_labels":true,"session_depth":6})"));
    const std::string text = body["messages"][1]["content"][1]["text"];
    EXPECT_EQ(
        text.rfind("Previous conversation:\nuser: c\nassistant: d\nuser: e\nassistant: f\n\n", 0),
        0u);
    EXPECT_TRUE(log.contains(
        "[Nuvrel] Vision streaming: sending 1280x800 screenshot (2 AX elements) model=proxy"));
}

TEST_F(APIClientStreamTest, RouteFollowsTheSignInStateAndAParsableProxyURL) {
    replyWith({event("direct"), "data: [DONE]\n"});
    // An access token without an e-mail is not signed in: direct route, no refresh.
    settings->setAccessToken("access-1");
    auto client = makeClient(proxyURL());
    ASSERT_TRUE(ask(*client));
    EXPECT_EQ(server.requests().back().path, kChatPath);
    EXPECT_EQ(refreshes, 0);

    // Signed in, but the proxy setting is not a URL: the direct route, with its own fields.
    signIn();
    auto broken = makeClient("not a url");
    ASSERT_TRUE(ask(*broken));
    EXPECT_EQ(server.requests().back().path, kChatPath);
    EXPECT_EQ(Json::parse(server.requests().back().body)["model"], "test/vision");
    EXPECT_FALSE(Json::parse(server.requests().back().body).contains("device_id"));

    // Signed out without a router key: nothing is sent to the router (a loopback server
    // counts as the user's own, which may take requests without a key).
    settings->signOut();
    settings->setOpenrouterKey("");
    NoNetwork noNetwork;
    APIClient router(noNetwork, CloudModel::defaultRouterBaseURL, proxyURL(), auth, readers(),
                     [this] { return fresh; });
    try {
        ask(router);
        FAIL() << "expected an error";
    } catch (const NuvrelError& e) {
        EXPECT_EQ(e.kind(), NuvrelError::Kind::noApiKey);
    }
    router.warmup();  // nothing either
    EXPECT_EQ(server.requestCount(), 2u);
}

std::string jwt(std::int64_t exp) {
    const auto encode = [](const std::string& s) {
        std::string b = base64Encode(Bytes(s.begin(), s.end()));
        for (auto& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
        while (!b.empty() && b.back() == '=') b.pop_back();
        return b;
    };
    return encode(R"({"alg":"HS256","typ":"JWT"})") + "." +
           encode(Json{{"exp", exp}, {"sub", "u1"}}.dump()) + ".sig";
}

// The auth client of the app, its refresh endpoint on the same loopback server.
class ProxyRefreshTest : public APIClientStreamTest {
  protected:
    ProxyRefreshTest() {
        mainThread = std::thread([this] { mainQueue.run(); });
        authClient = SupabaseAuthClient::create({server.baseUrl(), "anon", ""}, sharedTransport,
                                                settings, mainQueue);
        auth = LiveAPIAuthProvider::forAuthClient(authClient);
    }
    ~ProxyRefreshTest() override {
        mainQueue.quit();
        mainThread.join();
    }

    ThreadMainQueue mainQueue;
    std::thread mainThread;
    std::shared_ptr<CurlHttpTransport> sharedTransport = std::make_shared<CurlHttpTransport>();
    std::shared_ptr<SupabaseAuthClient> authClient;
};

TEST_F(ProxyRefreshTest, ExpiredTokenIsRefreshedOnceBeforeTheRequest) {
    const std::string fresh2 = jwt(4102444800);  // 2100
    server.on("POST", "/auth/v1/token", [&](const RecordedRequest&) {
        return HttpTestServer::Reply{
            200, Json{{"access_token", fresh2}, {"refresh_token", "refresh-2"}}.dump()};
    });
    replyWith({event("Here."), "data: [DONE]\n"}, kProxyPath);
    signIn(jwt(1000));
    auto client = makeClient(proxyURL());

    ASSERT_TRUE(ask(*client));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/auth/v1/token");
    EXPECT_EQ(requests[0].query, "grant_type=refresh_token");
    EXPECT_EQ(requests[1].path, kProxyPath);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + fresh2);
}

TEST_F(ProxyRefreshTest, FailedRefreshIsASessionExpiryAndNothingIsSent) {
    server.on("POST", "/auth/v1/token", [](const RecordedRequest&) {
        return HttpTestServer::Reply{400, R"({"error_description":"Invalid Refresh Token"})"};
    });
    replyWith({event("never"), "data: [DONE]\n"}, kProxyPath);
    signIn(jwt(1000));
    auto client = makeClient(proxyURL());
    LogCapture log;
    try {
        ask(*client);
        FAIL() << "expected an error";
    } catch (const NuvrelError& e) {
        EXPECT_EQ(e.kind(), NuvrelError::Kind::sessionExpired);
        EXPECT_EQ(std::string(e.what()),
                  "Session expired \u2014 please sign in again (" + e.payload() + ")");
        EXPECT_TRUE(log.contains("[Nuvrel] Proxy token refresh failed: " + e.payload()));
    }
    EXPECT_TRUE(server.requestsTo(kProxyPath).empty());
}

TEST_F(APIClientStreamTest, ErrorStatusReadsAtMost2001BytesOfTheBody) {
    std::string body;
    for (int i = 0; body.size() < 5000; ++i) body += "error-" + std::to_string(i) + ";";
    body.resize(5000);
    // Shared with the handler, which may still run on the server's thread after this test's
    // locals are gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // 2500 bytes, then the rest is held back until the test ends: reading it would stall.
    server.onStream(
        "POST", kChatPath,
        [body, release](const RecordedRequest&, ChunkWriter& out) {
            out.write(body.substr(0, 1000));
            out.write(body.substr(1000, 1500));
            out.waitUntil([&] { return release->load(); }, std::chrono::seconds(30));
            out.write(body.substr(2500));
        },
        500, "text/plain");
    auto client = makeClient(std::nullopt, 20);
    try {
        ask(*client);
        FAIL() << "expected an error";
    } catch (const NuvrelError& e) {
        EXPECT_EQ(e.kind(), NuvrelError::Kind::reasoningFailed);
        EXPECT_EQ(e.payload(), "OpenRouter error 500: " + body.substr(0, 200));
    }
    *release = true;
}

TEST_F(APIClientStreamTest, NonHTTPAnswerCountsAsStatusMinusOne) {
    test::RawTcpServer raw("SSH-2.0-OpenSSH_9.2\r\n");
    APIClient::Settings readers{[] { return false; },
                                [] { return std::string(); },
                                [] { return std::string("k"); },
                                [] { return std::string("d"); },
                                [] { return std::string("m"); },
                                [] { return std::string("r"); }};
    APIClient client(transport, raw.baseUrl() + "/v1", std::nullopt, auth, readers,
                     [this] { return fresh; });
    try {
        ask(client);
        FAIL() << "expected an error";
    } catch (const NuvrelError& e) {
        EXPECT_EQ(e.payload().rfind("OpenRouter error -1: ", 0), 0u) << e.payload();
    }
}

TEST_F(APIClientStreamTest, DroppedConnectionPassesTheTransportErrorThrough) {
    server.onStream("POST", kChatPath, [](const RecordedRequest&, ChunkWriter& out) {
        out.write(event("Partial ans"));
        out.drop();
    });
    auto client = makeClient();
    EXPECT_THROW(ask(*client), TransportError);
    EXPECT_EQ(captions, (std::vector<std::string>{"Partial ans"}));
}

TEST_F(APIClientStreamTest, StallLongerThanTheIdleTimeoutFails) {
    auto release = std::make_shared<std::atomic<bool>>(false);  // outlives the handler's wait
    server.onStream("POST", kChatPath, [release](const RecordedRequest&, ChunkWriter& out) {
        out.write(event("Wait"));
        out.waitUntil([&] { return release->load(); }, std::chrono::seconds(30));
    });
    auto client = makeClient(std::nullopt, 1);
    EXPECT_THROW(ask(*client), TransportError);
    *release = true;
}

TEST_F(APIClientStreamTest, CancellationEndsTheCallAtTheNextLineEnd) {
    auto release = std::make_shared<std::atomic<bool>>(false);  // outlives the handler's wait
    server.onStream("POST", kChatPath, [release](const RecordedRequest&, ChunkWriter& out) {
        out.write(event("first") + event("second"));
        out.waitUntil([&] { return release->load(); }, std::chrono::seconds(30));
        out.write(event("third") + "data: [DONE]\n");
    });
    CancelSource source(SystemClock::shared());
    auto client = makeClient();
    int calls = 0;
    EXPECT_THROW(ask(*client, source.token(),
                     [&](const std::string&) {
                         ++calls;
                         source.cancel();
                     }),
                 CancellationError);
    EXPECT_EQ(calls, 1);
    *release = true;
}

TEST_F(APIClientStreamTest, RoleOnlyStreamAndUnterminatedLastLineGiveNoResult) {
    replyWith({"data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n",
               "data: {\"choices\":[{\"delta\":{\"content\":\"never seen\"}}]}"});
    LogCapture log;
    auto client = makeClient();
    EXPECT_FALSE(ask(*client));
    EXPECT_TRUE(captions.empty());
    EXPECT_TRUE(log.contains("[Nuvrel] Vision streaming: completed, 0 chars"));
}

TEST_F(APIClientStreamTest, LastTokenUsageFollowsTheMostRecentReply) {
    auto client = makeClient();
    EXPECT_FALSE(client->lastTokenUsage());
    replyWith({event("One."),
               "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":1500,\"completion_tokens\":12,"
               "\"total_tokens\":1512}}\n\n",
               "data: [DONE]\n"});
    ASSERT_TRUE(ask(*client));
    EXPECT_EQ(client->lastTokenUsage(), (TokenUsage{1500, 12, 1512}));
    replyWith({event("Two."), "data: [DONE]\n"});
    ASSERT_TRUE(ask(*client));
    EXPECT_FALSE(client->lastTokenUsage());
}

TEST_F(APIClientStreamTest, WarmupOpensTheConnectionOnTheRouteInUse) {
    server.setFallback([](const RecordedRequest&) { return HttpTestServer::Reply{204}; });
    settings->setOpenrouterKey("");
    NoNetwork noNetwork;
    // Signed out, no key for the router: nothing.
    APIClient(noNetwork, CloudModel::defaultRouterBaseURL, proxyURL(), auth, readers(), nullptr)
        .warmup();
    settings->setOpenrouterKey("sk-router");
    makeClient(proxyURL())->warmup();
    transport.waitIdle();
    signIn();
    makeClient(proxyURL())->warmup();
    transport.waitIdle();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].path, "/api/v1");
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_EQ(requests[1].method, "OPTIONS");
    EXPECT_EQ(requests[1].path, kProxyPath);
    EXPECT_FALSE(requests[1].header("Authorization"));
}

TEST(CloudModel, EnvironmentThenUserDefaultsThenDefault) {
    SimPreferencesStore defaults;
    EXPECT_EQ(CloudModel::vision(defaults, MapEnvironment{}), "anthropic/claude-sonnet-4.6");
    defaults.set("openrouterVisionModel", std::string(""));
    EXPECT_EQ(CloudModel::vision(defaults, MapEnvironment{{{"NUVREL_VISION_MODEL", ""}}}), "");
    EXPECT_EQ(CloudModel::vision(defaults, MapEnvironment{{{"NUVREL_VISION_MODEL", "x/y"}}}),
              "x/y");

    EXPECT_EQ(CloudModel::routerBaseURL(MapEnvironment{}), "https://openrouter.ai/api/v1");
    EXPECT_EQ(CloudModel::routerBaseURL(
                  MapEnvironment{{{"NUVREL_ROUTER_BASE_URL", "http://127.0.0.1:8080/v1"}}}),
              "http://127.0.0.1:8080/v1");
    EXPECT_EQ(CloudModel::proxyEndpoint("https://b.example", MapEnvironment{}),
              "https://b.example/functions/v1/proxy");
    EXPECT_EQ(CloudModel::proxyEndpoint("https://b.example",
                                        MapEnvironment{{{"NUVREL_PROXY_URL", "http://p/x"}}}),
              "http://p/x");
    EXPECT_FALSE(CloudModel::proxyEndpoint("", MapEnvironment{}));
}

TEST(CloudModel, RequestTimeoutOnlyTakesSecondsInRange) {
    const std::pair<const char*, double> cases[] = {
        {"", 60},    {"4", 4},   {"2.5", 2.5}, {"600", 600}, {"0", 60},  {"0.5", 60},
        {"601", 60}, {"-3", 60}, {"nan", 60},  {"inf", 60},  {"4s", 60}, {" 4", 60},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(
            CloudModel::requestTimeoutSeconds(MapEnvironment{{{"NUVREL_REQUEST_TIMEOUT", value}}}),
            seconds)
            << value;
    }
    EXPECT_EQ(CloudModel::requestTimeoutSeconds(MapEnvironment{}), 60);
}

}  // namespace
}  // namespace nuvrel
