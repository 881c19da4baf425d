// The panel's services as the program wires them: sign-in and the user's record through the
// backend client, and the own model's "Test", against a real loopback server.
#include <gtest/gtest.h>

#include "app/desktop/PanelBackendAdapters.h"
#include "backend/SupabaseLogger.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"

namespace nuvrel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using Reply = HttpTestServer::Reply;

class PanelBackendTest : public ::testing::Test {
  protected:
    PanelBackend wire(const Environment& environment) {
        logger = SupabaseLogger::create(transport, settings, queue, nullptr, BackendDefaults{},
                                        environment);
        return panelBackend(logger, *transport);
    }

    HttpTestServer server;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>());
    MapEnvironment hosted{std::map<std::string, std::string>{{"SUPABASE_URL", server.baseUrl()},
                                                             {"SUPABASE_ANON_KEY", "anon"}}};
    std::shared_ptr<SupabaseLogger> logger;
};

TEST_F(PanelBackendTest, SignInAndTheUsersRecordGoThroughTheBackendClient) {
    server.on("POST", "/auth/v1/token", [](const RecordedRequest&) {
        return Reply(200, R"({"access_token":"A","refresh_token":"R",
                              "user":{"id":"uid-7","email":"ada@example.com"}})");
    });
    server.on("POST", "/auth/v1/signup", [](const RecordedRequest&) {
        return Reply(422, R"({"msg":"User already registered"})");
    });
    server.on("POST", "/rest/v1/users", [](const RecordedRequest&) { return Reply(201); });
    PanelBackend backend = wire(hosted);
    EXPECT_TRUE(backend.backendConfigured);
    ASSERT_TRUE(backend.account && backend.bugReports && backend.history && backend.modelServer);

    const AccountSession session = backend.account->signIn("ada@example.com", "pw");
    EXPECT_EQ(session.accessToken, "A");
    EXPECT_EQ(session.refreshToken, "R");
    EXPECT_EQ(session.email, "ada@example.com");
    EXPECT_EQ(session.userId, "uid-7");
    try {
        backend.account->signUp("ada@example.com", "123456");
        ADD_FAILURE() << "a refused sign-up must throw";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "User already registered");  // what the form shows
    }
    backend.account->registerUser("ada@example.com", "uid-7");
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.requestsTo("/rest/v1/users").size(), 1u);
    transport->waitIdle();
}

TEST_F(PanelBackendTest, WithoutAHostedBackendSignInSaysSoAndTheModelTestStillWorks) {
    server.on("POST", "/v1/chat/completions", [](const RecordedRequest&) {
        return Reply(200, R"({"choices":[{"message":{"content":"ok"}}]})");
    });
    MapEnvironment none;
    PanelBackend backend = wire(none);
    EXPECT_FALSE(backend.backendConfigured);
    try {
        backend.account->signIn("ada@example.com", "pw");
        ADD_FAILURE() << "sign-in without a backend must throw";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Backend not configured");
    }
    const ModelServerCheck check =
        backend.modelServer->test(server.baseUrl() + "/v1", "", "llava", CancelToken());
    EXPECT_EQ(check.outcome, ModelServerCheck::Outcome::success) << check.message;
    ASSERT_EQ(server.requestsTo("/v1/chat/completions").size(), 1u);
    EXPECT_FALSE(backend.history->clearHistory());  // no local store to clear
}

}  // namespace
}  // namespace nuvrel
