// The direct route to a server of the user's own: the address saved on the panel is read for
// every request (no restart needed), a keyless request to such a server carries no
// Authorization header, the router still needs a key, and the environment wins over what was
// saved.
#include <gtest/gtest.h>

#include "backend/ModelServer.h"
#include "backend/SettingsManager.h"
#include "core/Errors.h"
#include "platform/SystemInfoPort.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/sim/SimStores.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/RequestTestImages.h"
#include "support/HttpTestServer.h"

namespace nuvrel {
namespace {

using test::ChunkWriter;
using test::HttpTestServer;
using test::RecordedRequest;

TEST(ModelServerTest, OwnServerAndConfiguredTable) {
    struct Case {
        const char* environment;  // NUVREL_ROUTER_BASE_URL, "" for unset
        const char* saved;
        const char* key;
        bool own;
        bool configured;
    } cases[] = {
        {"", "", "", false, false},  // the router without a key
        {"", "", "sk", false, true},
        {"", " https://OPENROUTER.ai/api/v1// ", "", false, false},  // still the router
        {"", "https://openrouter.ai/api/V1", "", true, true},        // the path is not the router's
        {"", "http://127.0.0.1:11434/v1", "", true, true},
        {"http://localhost:8080/v1", "", "", true, true},
        {"https://openrouter.ai/api/v1", "http://127.0.0.1:1/v1", "", false, false},  // env wins
    };
    for (const auto& c : cases) {
        MapEnvironment env;
        if (*c.environment) env.set("NUVREL_ROUTER_BASE_URL", c.environment);
        SettingsManager settings(std::make_shared<SimPreferencesStore>(),
                                 std::make_shared<SimSecretStore>(), env);
        settings.setRouterBaseURL(c.saved);
        settings.setOpenrouterKey(c.key);
        const std::string base = CloudModel::routerBaseURL(settings, env);
        EXPECT_EQ(ModelServer::isOwnServer(base), c.own) << c.environment << " " << c.saved;
        EXPECT_EQ(settings.isConfigured(), c.configured) << c.environment << " " << c.saved;
    }
}

class NoIdentity final : public DeviceIdentity {
  public:
    std::optional<std::string> platformUUID() override { return std::nullopt; }
};

class OwnServerRouteTest : public ::testing::Test {
  protected:
    std::unique_ptr<APIClient> makeClient(std::string environmentKey = {}) {
        auto readers = APIClient::liveSettings(*settings, *preferences, identity, environment,
                                               std::move(environmentKey));
        return std::make_unique<APIClient>(transport, ModelServer::routerBaseURL, std::nullopt,
                                           nullptr, std::move(readers), nullptr);
    }
    void answerOn(HttpTestServer& s) {
        s.onStream("POST", "/v1/chat/completions", [](const RecordedRequest&, ChunkWriter& out) {
            out.write("data: {\"choices\":[{\"delta\":{\"content\":\"There.\"}}]}\n\n");
            out.write("data: [DONE]\n\n");
        });
    }
    std::optional<ComputerUseResult> ask(APIClient& client) {
        return client.reasonComputerUseStreaming(screenshot, "Where?", {}, std::nullopt, {}, false,
                                                 std::nullopt, std::nullopt, nullptr,
                                                 CancelToken());
    }

    HttpTestServer first, second;
    CurlHttpTransport transport;
    MapEnvironment environment;
    NoIdentity identity;
    std::shared_ptr<SimPreferencesStore> preferences = std::make_shared<SimPreferencesStore>();
    std::shared_ptr<SimSecretStore> secrets = std::make_shared<SimSecretStore>();
    std::shared_ptr<SettingsManager> settings =
        std::make_shared<SettingsManager>(preferences, secrets, environment);
    CapturedScreen screenshot = test::capturedScreen(1024, 768, 1024, 768);
};

TEST_F(OwnServerRouteTest, SavedAddressIsReadAnewAndKeylessRequestsCarryNoAuthorization) {
    answerOn(first);
    answerOn(second);
    auto client = makeClient();
    // The router with no key: nothing is sent.
    EXPECT_THROW(client->makeRequest(), NuvrelError);

    settings->setRouterBaseURL(first.baseUrl() + "/v1");
    settings->setVisionModel("llava");
    ASSERT_TRUE(ask(*client));
    ASSERT_EQ(first.requestCount(), 1u);
    const RecordedRequest sent = first.requests()[0];
    EXPECT_FALSE(sent.header("Authorization"));
    EXPECT_NE(sent.body.find("\"model\":\"llava\""), std::string::npos);

    // Changed on the panel while running: the next question goes to the new server, now with
    // the key the user gave it.
    settings->setRouterBaseURL(second.baseUrl() + "/v1/");
    settings->setOpenrouterKey("sk-own");
    ASSERT_TRUE(ask(*client));
    ASSERT_EQ(second.requestCount(), 1u);
    EXPECT_EQ(second.requests()[0].header("Authorization"), "Bearer sk-own");
    EXPECT_EQ(first.requestCount(), 1u);

    // The environment wins over the saved address.
    environment.set("NUVREL_ROUTER_BASE_URL", first.baseUrl() + "/v1");
    ASSERT_TRUE(ask(*client));
    EXPECT_EQ(first.requestCount(), 2u);
}

// A key goes only to the server it was saved or given for: the router key from the
// environment never to a server of the user's own (nor into the keyring for one), a key saved
// for one server never to another that the environment or the panel points at later.
TEST_F(OwnServerRouteTest, AKeyGoesOnlyToTheServerItWasGivenFor) {
    answerOn(first);
    answerOn(second);
    const std::string environmentKey = "sk-router-from-environment";
    const auto authorizationOf = [](const HttpTestServer& server) {
        return server.requests().back().header("Authorization");
    };

    // A keyless server of the user's own is saved; the router key in the environment stays
    // out of its requests, and a start does not store it as that server's key.
    settings->setRouterBaseURL(first.baseUrl() + "/v1");
    settings->adoptEnvironmentKey(environmentKey);
    EXPECT_EQ(settings->openrouterKey(), "");
    auto client = makeClient(environmentKey);
    ASSERT_TRUE(ask(*client));
    EXPECT_FALSE(authorizationOf(first));

    // Back on the router, the environment's key is the router's.
    settings->setRouterBaseURL("");
    EXPECT_EQ(client->makeRequest().headers.at(0).second, "Bearer " + environmentKey);
    settings->adoptEnvironmentKey(environmentKey);
    EXPECT_EQ(settings->openrouterKey(), environmentKey);
    EXPECT_TRUE(
        ModelServer::isSameServer(settings->openrouterKeyAddress(), ModelServer::routerBaseURL));

    // The stored router key does not follow the environment's address to another server.
    environment.set("NUVREL_ROUTER_BASE_URL", first.baseUrl() + "/v1");
    ASSERT_TRUE(ask(*client));
    EXPECT_FALSE(authorizationOf(first));
    environment.unset("NUVREL_ROUTER_BASE_URL");

    // A key saved for the second server goes there, and not to the first.
    settings->setRouterBaseURL(second.baseUrl() + "/v1");
    settings->setOpenrouterKey("sk-second");
    ASSERT_TRUE(ask(*client));
    EXPECT_EQ(authorizationOf(second), "Bearer sk-second");
    settings->setRouterBaseURL(first.baseUrl() + "/v1");
    ASSERT_TRUE(ask(*client));
    EXPECT_FALSE(authorizationOf(first));
    EXPECT_EQ(first.requestCount(), 3u);

    // What is stored survives a restart with its address.
    SettingsManager restarted(preferences, secrets, environment);
    EXPECT_EQ(restarted.openrouterKeyFor(second.baseUrl() + "/v1/"), "sk-second");
    EXPECT_EQ(restarted.openrouterKeyFor(first.baseUrl() + "/v1"), "");
}

TEST_F(OwnServerRouteTest, AnAddressThatIsNotAURLFailsTheQuestionInWords) {
    settings->setRouterBaseURL("127.0.0.1:8080");  // edited by hand: no scheme
    auto client = makeClient();
    try {
        client->makeRequest();
        ADD_FAILURE() << "no error";
    } catch (const NuvrelError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "AI reasoning failed: The model server's address is not a URL: 127.0.0.1:8080");
    }
    client->warmup();  // quietly does nothing
}

}  // namespace
}  // namespace nuvrel
