// The auth client against a real loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "backend/BackendTestSupport.h"
#include "backend/Jwt.h"
#include "backend/SupabaseAuthClient.h"
#include "core/Errors.h"
#include "core/JsonBody.h"
#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using Json = nlohmann::json;
using test::HttpTestServer;
using test::RecordedRequest;
using AuthError = SupabaseAuthClient::AuthError;
using Reply = HttpTestServer::Reply;

constexpr const char* kAnon = "anon-key-for-tests";
constexpr const char* kTokenPath = "/auth/v1/token";

class AuthClientTest : public ::testing::Test {
  protected:
    std::shared_ptr<SupabaseAuthClient> makeClient(std::string url) {
        return SupabaseAuthClient::create(
            {std::move(url), kAnon, "https://nuvrel.example/reset-password"}, transport, settings,
            queue);
    }
    std::string freshToken(double seconds = 3600) {
        return test::tokenExpiringIn(clock.wallNow(), seconds);
    }
    void signedInWith(const std::string& access, const std::string& refresh) {
        settings->setAccessToken(access);
        settings->setRefreshToken(refresh);
        settings->setUserEmail("ada@example.com");
    }
    // Answers refreshes with new tokens that expire an hour from the clock's now.
    void serveRefreshes() {
        server.on("POST", kTokenPath, [this](const RecordedRequest&) {
            const int n = ++refreshes;
            Json body = {{"access_token", freshToken()},
                         {"refresh_token", "r" + std::to_string(n)}};
            return Reply(200, body.dump());
        });
    }
    template <class F>
    std::string errorOf(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    HttpTestServer server;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<SimPreferencesStore> prefs = std::make_shared<SimPreferencesStore>();
    std::shared_ptr<SimSecretStore> secrets = std::make_shared<SimSecretStore>();
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(prefs, secrets);
    std::shared_ptr<SupabaseAuthClient> client = makeClient(server.baseUrl());
    std::atomic<int> refreshes{0};
};

TEST_F(AuthClientTest, SignInSendsTheRequestAndReadsTokensAndUser) {
    server.on("POST", kTokenPath, [](const RecordedRequest&) {
        return Reply(200, R"({"access_token":"A","refresh_token":"R",
                              "user":{"id":"uid-1","email":"Ada@Example.com"}})");
    });
    auto result = client->signIn("ada@example.com", "s3cret");
    EXPECT_EQ(result.accessToken, "A");
    EXPECT_EQ(result.refreshToken, "R");
    EXPECT_EQ(result.email, "Ada@Example.com");
    EXPECT_EQ(result.userId, "uid-1");

    ASSERT_EQ(server.requestCount(), 1u);
    auto r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/auth/v1/token?grant_type=password");
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kAnon);
    EXPECT_EQ(r.header("apikey"), kAnon);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(r.body), Json({{"email", "ada@example.com"}, {"password", "s3cret"}}));
}

// A misconfigured or compromised server must not be able to send the password elsewhere.
TEST_F(AuthClientTest, ARedirectDoesNotCarryThePasswordOn) {
    HttpTestServer elsewhere;
    elsewhere.on("POST", kTokenPath, [](const RecordedRequest&) {
        return Reply(200, R"({"access_token":"A","refresh_token":"R"})");
    });
    for (int status : {307, 308, 302}) {
        SCOPED_TRACE(status);
        server.on("POST", kTokenPath, [&](const RecordedRequest&) {
            Reply r(status, "");
            r.headers.emplace_back("Location", elsewhere.baseUrl() + kTokenPath);
            return r;
        });
        EXPECT_ANY_THROW(client->signIn("ada@example.com", "s3cret"));
    }
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// Plain http leaves the machine for nobody: only loopback may go without TLS.
TEST_F(AuthClientTest, PlainHttpToAnotherMachineIsRefusedBeforeSending) {
    HttpTestServer local;
    local.on("POST", kTokenPath, [](const RecordedRequest&) { return Reply(400, "{}"); });
    const std::string port = local.baseUrl().substr(local.baseUrl().rfind(':'));
    for (const std::string& base : {"http://localhost" + port, "http://127.0.0.1" + port}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(errorOf([&] { makeClient(base)->signIn("a@b.c", "pw"); }),
                  "Sign in failed (HTTP 400)");
    }
    EXPECT_EQ(local.requestCount(), 2u);
    // Another machine over http is refused by the transport without connecting.
    for (const std::string& url :
         {"http://192.0.2.1" + port, std::string("HTTP://nuvrel.example")}) {
        HttpRequest request;
        request.method = "POST";
        request.url = url + kTokenPath;
        request.body = "password=s3cret";
        EXPECT_EQ(errorOf([&] { transport->send(request, CancelToken()); }),
                  "Refusing to send over plain http to another machine; use https.");
    }
}

TEST_F(AuthClientTest, SignInWithoutUserObjectTakesTheRequestEmail) {
    server.on("POST", kTokenPath, [](const RecordedRequest&) {
        return Reply(200, R"({"access_token":"A","refresh_token":"R"})");
    });
    auto result = client->signIn("ada@example.com", "pw");
    EXPECT_EQ(result.email, "ada@example.com");
    EXPECT_EQ(result.userId, "");
}

TEST_F(AuthClientTest, SignUpSendsConfirmFlagAndReportsPendingConfirmation) {
    server.on("POST", "/auth/v1/signup", [](const RecordedRequest&) {
        return Reply(200, R"({"user":{"id":"new-user","email":"ada@example.com"}})");
    });
    EXPECT_EQ(errorOf([&] { client->signUp("ada@example.com", "pw"); }),
              "Check your email to confirm your account, then sign in.");
    auto r = server.requests().at(0);
    EXPECT_EQ(r.target, "/auth/v1/signup");
    EXPECT_EQ(Json::parse(r.body),
              Json({{"email", "ada@example.com"}, {"password", "pw"}, {"email_confirm", true}}));
}

TEST_F(AuthClientTest, ErrorStatusesUseTheServerMessageOrTheFallback) {
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {400, R"({"msg":"Invalid login credentials"})", "Invalid login credentials"},
        {400, R"({"error_description":"Email not confirmed"})", "Email not confirmed"},
        {422, R"({"message":"Password too short"})", "Password too short"},
        {400, R"({"msg":"first","error_description":"second","message":"third"})", "first"},
        {400, R"({"msg":42,"message":"third"})", "third"},
        {400, R"({})", "Sign in failed (HTTP 400)"},
        {503, R"({"error":"unavailable"})", "Sign in failed (HTTP 503)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.on("POST", kTokenPath,
                  [&](const RecordedRequest&) { return Reply(c.status, c.body); });
        try {
            client->signIn("a@b.c", "pw");
            ADD_FAILURE() << "no error";
        } catch (const AuthError& e) {
            EXPECT_EQ(e.kind(), AuthError::Kind::serverError);
            EXPECT_EQ(e.localizedDescription(), c.expected);
        }
    }
    // Sign-up failures use the same wording.
    server.on("POST", "/auth/v1/signup", [](const RecordedRequest&) { return Reply(400, "{}"); });
    EXPECT_EQ(errorOf([&] { client->signUp("a@b.c", "pw"); }), "Sign in failed (HTTP 400)");
}

TEST_F(AuthClientTest, MalformedAnswersAndBrokenConnections) {
    auto signIn = [&] { client->signIn("a@b.c", "pw"); };

    server.on("POST", kTokenPath,
              [](const RecordedRequest&) { return Reply(200, "<html>oops</html>", "text/html"); });
    EXPECT_THROW(signIn(), JsonDecodeError);

    server.on("POST", kTokenPath,
              [](const RecordedRequest&) { return Reply(200, R"(["a","b"])"); });
    EXPECT_EQ(errorOf(signIn), "Unexpected server response");

    // A JSON array is not an object even with an error status.
    server.on("POST", kTokenPath, [](const RecordedRequest&) { return Reply(400, R"([1])"); });
    EXPECT_EQ(errorOf(signIn), "Unexpected server response");

    server.on("POST", kTokenPath,
              [](const RecordedRequest&) { return Reply(200, R"({"access_token":"A"})"); });
    EXPECT_EQ(errorOf(signIn), "Unexpected server response");

    server.on("POST", kTokenPath, [](const RecordedRequest&) {
        Reply reply(200, R"({"access_token":"A","refresh_token":"R"})");
        reply.dropBody = true;
        return reply;
    });
    EXPECT_THROW(signIn(), TransportError);

    test::RawTcpServer notHttp("220 mail.example.com ESMTP\r\n");
    auto elsewhere = makeClient(notHttp.baseUrl());
    EXPECT_THROW(elsewhere->signIn("a@b.c", "pw"), JsonDecodeError);
}

TEST_F(AuthClientTest, NotConfiguredFailsEveryOperationWithoutSending) {
    signedInWith(freshToken(-100), "refresh");
    for (const std::string& url :
         {std::string(), std::string("not a url"), std::string("ftp://host")}) {
        SCOPED_TRACE(url);
        auto unconfigured = makeClient(url);
        for (auto op : std::vector<std::function<void()>>{
                 [&] { unconfigured->signUp("a@b.c", "pw"); },
                 [&] { unconfigured->signIn("a@b.c", "pw"); },
                 [&] { unconfigured->requestPasswordReset("a@b.c"); },
                 [&] { unconfigured->refreshToken(); },
                 [&] { unconfigured->ensureValidToken(); },
             }) {
            try {
                op();
                ADD_FAILURE() << "no error";
            } catch (const AuthError& e) {
                EXPECT_EQ(e.kind(), AuthError::Kind::notConfigured);
                EXPECT_STREQ(e.what(), "Backend not configured");
            }
        }
    }
    auto noKey = SupabaseAuthClient::create({server.baseUrl(), "", ""}, transport, settings, queue);
    EXPECT_EQ(errorOf([&] { noKey->signIn("a@b.c", "pw"); }), "Backend not configured");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AuthClientTest, PasswordResetSendsRedirectAndReadsFailures) {
    server.on("POST", "/auth/v1/recover",
              [](const RecordedRequest&) { return Reply(200, "", "text/plain"); });
    client->requestPasswordReset("ada@example.com");
    auto r = server.requests().at(0);
    EXPECT_EQ(r.header("apikey"), kAnon);
    EXPECT_EQ(Json::parse(r.body), Json({{"email", "ada@example.com"},
                                         {"redirectTo", "https://nuvrel.example/reset-password"}}));

    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {429, R"({"msg":"Too many requests"})", "Too many requests"},
             {400, "not json", "Password reset failed (HTTP 400)"},
             {500, R"(["x"])", "Password reset failed (HTTP 500)"},
             {400, R"({"code":400})", "Password reset failed (HTTP 400)"},
         }) {
        SCOPED_TRACE(c.body);
        server.on("POST", "/auth/v1/recover",
                  [&](const RecordedRequest&) { return Reply(c.status, c.body); });
        EXPECT_EQ(errorOf([&] { client->requestPasswordReset("ada@example.com"); }), c.expected);
    }

    // Without a configured reset page the server's own default applies.
    auto plain =
        SupabaseAuthClient::create({server.baseUrl(), kAnon, ""}, transport, settings, queue);
    server.on("POST", "/auth/v1/recover",
              [](const RecordedRequest&) { return Reply(204, "", "text/plain"); });
    server.clearRequests();
    plain->requestPasswordReset("ada@example.com");
    EXPECT_EQ(Json::parse(server.requests().at(0).body), Json({{"email", "ada@example.com"}}));
}

TEST_F(AuthClientTest, RefreshStoresBothTokensOnTheMainThread) {
    signedInWith(freshToken(-10), "old-refresh");
    serveRefreshes();
    LogCapture log;
    std::string result;
    std::thread worker([&] { result = client->refreshToken(); });
    ASSERT_TRUE(queue.runUntil([&] { return !settings->refreshToken().starts_with("old"); }));
    worker.join();

    EXPECT_EQ(result, settings->accessToken());
    EXPECT_EQ(settings->refreshToken(), "r1");
    EXPECT_FALSE(client->isTokenExpired(result));
    auto r = server.requests().at(0);
    EXPECT_EQ(r.target, "/auth/v1/token?grant_type=refresh_token");
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kAnon);
    EXPECT_EQ(Json::parse(r.body), Json({{"refresh_token", "old-refresh"}}));
    EXPECT_TRUE(log.contains("[Nuvrel] SupabaseAuthClient token refreshed successfully"));
}

TEST_F(AuthClientTest, FailedRefreshKeepsTheStoredTokensAndLogsTheMessage) {
    const std::string oldAccess = freshToken(-10);
    signedInWith(oldAccess, "old-refresh");
    server.on("POST", kTokenPath, [](const RecordedRequest&) {
        return Reply(400,
                     R"({"error":"invalid_grant","error_description":"Refresh Token Not Found"})");
    });
    LogCapture log;
    EXPECT_EQ(errorOf([&] { client->refreshToken(); }), "Refresh Token Not Found");
    EXPECT_TRUE(
        log.contains("[Nuvrel] SupabaseAuthClient token refresh failed: Refresh Token Not Found"));
    EXPECT_EQ(settings->accessToken(), oldAccess);
    EXPECT_EQ(settings->refreshToken(), "old-refresh");

    server.on("POST", kTokenPath, [](const RecordedRequest&) { return Reply(401, "{}"); });
    EXPECT_EQ(errorOf([&] { client->refreshToken(); }), "Token refresh failed (HTTP 401)");
    server.on("POST", kTokenPath,
              [](const RecordedRequest&) { return Reply(200, R"({"access_token":"only"})"); });
    EXPECT_EQ(errorOf([&] { client->refreshToken(); }), "Unexpected server response");
    EXPECT_EQ(settings->accessToken(), oldAccess);
    // No log line ever carries a token.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("old-refresh"), std::string::npos) << line;
}

TEST_F(AuthClientTest, RefreshWithoutRefreshTokenAndEnsureWithoutAccessToken) {
    EXPECT_EQ(errorOf([&] { client->ensureValidToken(); }), "Not signed in");
    settings->setAccessToken(freshToken(-10));
    EXPECT_EQ(errorOf([&] { client->refreshToken(); }), "No refresh token available");
    EXPECT_EQ(errorOf([&] { client->ensureValidToken(); }), "No refresh token available");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AuthClientTest, EnsureValidTokenReturnsAValidTokenWithoutARequest) {
    const std::string token = freshToken(31);
    signedInWith(token, "r");
    EXPECT_EQ(client->ensureValidToken(), token);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Many callers with an expired token: one refresh request, one shared outcome.
TEST_F(AuthClientTest, ConcurrentCallersShareOneRefresh) {
    serveRefreshes();
    for (int callers : {5, 50}) {
        SCOPED_TRACE(callers);
        server.clearRequests();
        signedInWith(freshToken(29), "refresh-" + std::to_string(callers));  // inside the margin
        std::vector<std::string> results(callers);
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&, i] { results[i] = client->ensureValidToken(); });
        }
        // The refreshing caller cannot store the tokens until the main queue runs, so every
        // other caller is lined up behind it before anything finishes.
        ASSERT_TRUE(test::waitUntil([&] {
            return client->tokenCoordinator().waiting() == static_cast<std::size_t>(callers - 1) &&
                   server.requestCount() == 1;
        }));
        ASSERT_TRUE(queue.runUntil([&] { return !client->tokenCoordinator().hasInflight(); }));
        for (auto& t : threads) t.join();

        EXPECT_EQ(server.requestsTo(kTokenPath).size(), 1u);
        for (const auto& r : results) EXPECT_EQ(r, settings->accessToken());
        EXPECT_FALSE(client->isTokenExpired(results[0]));
    }
    // The new token expires an hour later: then the next caller refreshes again.
    clock.advance(std::chrono::seconds(3600 - 29));
    server.clearRequests();
    std::thread later([&] { client->ensureValidToken(); });
    ASSERT_TRUE(queue.runUntil(
        [&] { return server.requestCount() == 1 && !client->tokenCoordinator().hasInflight(); }));
    later.join();
    EXPECT_EQ(refreshes.load(), 3);
}

TEST_F(AuthClientTest, ConcurrentCallersShareOneFailure) {
    std::atomic<bool> release{false};
    server.on("POST", kTokenPath, [&](const RecordedRequest&) {
        test::waitUntil([&] { return release.load(); });
        return Reply(400, R"({"msg":"Session revoked"})");
    });
    const std::string oldAccess = freshToken(-1);
    signedInWith(oldAccess, "r");
    constexpr int kCallers = 5;
    std::vector<std::string> errors(kCallers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) {
        threads.emplace_back([&, i] { errors[i] = errorOf([&] { client->ensureValidToken(); }); });
    }
    ASSERT_TRUE(
        test::waitUntil([&] { return client->tokenCoordinator().waiting() == kCallers - 1; }));
    release = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(server.requestCount(), 1u);
    for (const auto& e : errors) EXPECT_EQ(e, "Session revoked");
    EXPECT_EQ(settings->accessToken(), oldAccess);
    EXPECT_FALSE(client->tokenCoordinator().hasInflight());
}

TEST_F(AuthClientTest, BackgroundRefreshRunsOnlyForAnExpiredToken) {
    serveRefreshes();
    LogCapture log;
    signedInWith(freshToken(3600), "r");
    client->refreshTokenIfNeededInBackground();
    settings->setAccessToken("");
    client->refreshTokenIfNeededInBackground();

    settings->setAccessToken(freshToken(10));
    client->refreshTokenIfNeededInBackground();  // returns at once
    ASSERT_TRUE(queue.runUntil([&] { return settings->refreshToken() == "r1"; }));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(log.count("[Nuvrel] SupabaseAuthClient: access token expired, spawning refresh"), 1u);
    // A refresh still in flight makes later background calls stand aside.
    ASSERT_TRUE(test::waitUntil([&] { return !client->tokenCoordinator().hasInflight(); }));

    server.on("POST", kTokenPath,
              [](const RecordedRequest&) { return Reply(500, R"({"message":"down"})"); });
    settings->setAccessToken(freshToken(-5));
    client->refreshTokenIfNeededInBackground();
    ASSERT_TRUE(test::waitUntil([&] {
        return log.contains("[Nuvrel] SupabaseAuthClient background refresh failed: down");
    }));
}

TEST(TokenExpiry, ThirtySecondMarginAndMalformedTokens) {
    const SystemTime now = SystemTime{} + std::chrono::seconds(1'800'000'000);
    const auto exp = [&](double s) { return test::epochSeconds(now) + s; };
    struct Case {
        std::string name;
        std::string token;
        bool expired;
    };
    const std::vector<Case> cases = {
        {"29 s left", test::makeJwt({{"exp", exp(29)}}), true},
        {"exactly 30 s left", test::makeJwt({{"exp", exp(30)}}), true},
        {"31 s left", test::makeJwt({{"exp", exp(31)}}), false},
        {"fractional exp", test::makeJwt({{"exp", exp(30.5)}}), false},
        {"long expired", test::makeJwt({{"exp", exp(-3600)}}), true},
        {"no exp", test::makeJwt({{"sub", "x"}}), true},
        {"exp as text", test::makeJwt({{"exp", std::to_string(exp(3600))}}), true},
        {"payload not an object", "aGVhZA." + test::base64Url("[1,2]") + ".c2ln", true},
        {"payload not base64", "aGVhZA.***.c2ln", true},
        {"payload not json", "aGVhZA." + test::base64Url("hello") + ".c2ln", true},
        {"two pieces", "aGVhZA." + test::base64Url(R"({"exp":9999999999})"), true},
        {"four pieces", test::makeJwt({{"exp", exp(3600)}}) + ".more", true},
        {"empty", "", true},
        // Empty pieces are dropped before counting.
        {"doubled dots",
         [&] {
             auto t = test::makeJwt({{"exp", exp(3600)}});
             return t.replace(t.find('.'), 1, "..");
         }(),
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupabaseAuthClient::isTokenExpired(c.token, now), c.expired) << c.name;
    }
}

TEST(TokenExpiry, UrlSafePayloadWithoutPaddingDecodes) {
    // A payload whose Base64 needs "-" or "_" and whose length needs padding.
    Json payload;
    std::string middle;
    for (int extra = 0; extra < 4; ++extra) {
        payload = {{"sub", "a>b?c~d\xc3\xbf\xef\xbf\xbe"},
                   {"exp", 4102444800},
                   {"p", std::string(extra, 'x')}};
        middle = test::base64Url(payload.dump());
        if (middle.size() % 4 != 0) break;
    }
    ASSERT_NE(middle.find_first_of("-_"), std::string::npos) << middle;
    ASSERT_NE(middle.size() % 4, 0u);
    const std::string token = test::makeJwt(payload);
    auto claims = Jwt::payload(token);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["sub"], payload["sub"]);
    EXPECT_FALSE(SupabaseAuthClient::isTokenExpired(
        token, SystemTime{} + std::chrono::seconds(1'800'000'000)));
}

}  // namespace
}  // namespace nuvrel
