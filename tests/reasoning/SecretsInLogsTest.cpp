// A whole question with known secrets — sign-in with a password, a token refresh, the model
// request through the proxy, then one over the direct route with the router key — and none of
// the secrets may appear in the log or in any file under the configuration folder (the keyring
// is the one place they live).

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/SettingsManager.h"
#include "backend/SupabaseAuthClient.h"
#include "core/Base64.h"
#include "core/Log.h"
#include "core/runtime/ThreadMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/linux/store/FilePreferencesStore.h"
#include "platform/sim/SimStores.h"
#include "reasoning/APIClient.h"
#include "reasoning/CloudModel.h"
#include "reasoning/LiveAPIAuthProvider.h"
#include "reasoning/RequestTestImages.h"
#include "support/ChatEvents.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using test::ChunkWriter;
using test::HttpTestServer;
using test::RecordedRequest;
using Json = nlohmann::json;

constexpr const char* kRouterKey = "sk-or-v1-KNOWNROUTERKEY0123456789";
constexpr const char* kPassword = "Pa55-KNOWN-PASSWORD-xyzzy";
constexpr const char* kRefresh1 = "KNOWN-REFRESH-TOKEN-ONE";
constexpr const char* kRefresh2 = "KNOWN-REFRESH-TOKEN-TWO";
constexpr const char* kAnonKey = "KNOWN-ANON-KEY-abcdef";

std::string jwt(std::int64_t exp, const std::string& marker) {
    auto encode = [](const std::string& s) {
        auto b = base64Encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        for (auto& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
        while (!b.empty() && b.back() == '=') b.pop_back();
        return b;
    };
    return encode(R"({"alg":"HS256","typ":"JWT"})") + "." +
           encode(Json{{"exp", exp}, {"sub", "u1"}}.dump()) + "." + marker;
}

const auto event = test::contentEvent;

TEST(SecretsInLogs, AWholeQuestionLeavesNoSecretInTheLogOrTheConfigFolder) {
    test::TempDir config;
    const std::string expiredAccess = jwt(1000, "KNOWNSIGNATUREEXPIRED");
    const std::string freshAccess = jwt(4102444800, "KNOWNSIGNATUREFRESH");
    const std::vector<std::string> secrets{kRouterKey,  kPassword,       kRefresh1,
                                           kRefresh2,   kAnonKey,        expiredAccess,
                                           freshAccess, "KNOWNSIGNATURE"};

    HttpTestServer server;
    server.on("POST", "/auth/v1/token", [&](const RecordedRequest& r) {
        if (r.query == "grant_type=password") {
            return HttpTestServer::Reply{
                200, Json{{"access_token", expiredAccess},
                          {"refresh_token", kRefresh1},
                          {"user", {{"id", "u1"}, {"email", "ada@example.com"}}}}
                         .dump()};
        }
        return HttpTestServer::Reply{
            200, Json{{"access_token", freshAccess}, {"refresh_token", kRefresh2}}.dump()};
    });
    const auto reply = [](const RecordedRequest&, ChunkWriter& out) {
        out.write(event("Click Save.\n---ACTION---\nx=10\ny=10\naction=click\nis_final_step=true"));
        out.write("data: [DONE]\n\n");
    };
    server.onStream("POST", "/functions/v1/proxy", reply);
    server.onStream("POST", "/api/v1/chat/completions", reply);

    LogCapture log;
    {
        ThreadMainQueue mainQueue;
        std::thread mainThread([&] { mainQueue.run(); });
        auto preferences =
            std::make_shared<FilePreferencesStore>(config / "nuvrel" / "preferences.json");
        auto settings =
            std::make_shared<SettingsManager>(preferences, std::make_shared<SimSecretStore>());
        settings->setOpenrouterKey(kRouterKey);
        auto transport = std::make_shared<CurlHttpTransport>();
        auto authClient = SupabaseAuthClient::create({server.baseUrl(), kAnonKey, ""}, transport,
                                                     settings, mainQueue);

        const auto session = authClient->signIn("ada@example.com", kPassword);
        settings->setAccessToken(session.accessToken);
        settings->setRefreshToken(session.refreshToken);
        settings->setUserEmail(session.email);

        MapEnvironment env{{{"NUVREL_VISION_MODEL", "test/vision"}}};
        APIClient::Settings readers{
            [&] { return settings->isAuthenticated(); },
            [&] { return settings->accessToken(); },
            [&] { return settings->openrouterKey(); },
            [] { return std::string("device-1"); },
            [&] { return CloudModel::vision(*preferences, env); },
            [&] { return CloudModel::httpReferer(env); },
        };
        const auto screenshot = test::capturedScreen(800, 600, 800, 600);
        const auto ask = [&](std::optional<std::string> proxy) {
            APIClient client(*transport, server.baseUrl() + "/api/v1/", std::move(proxy),
                             LiveAPIAuthProvider::forAuthClient(authClient), readers,
                             [&] { return screenshot; });
            return client.reasonComputerUseStreaming(
                screenshot, "Where do I save?", {}, {}, {}, false, std::nullopt, std::nullopt,
                [](const std::string&) {}, CancelToken());
        };
        EXPECT_TRUE(ask(server.baseUrl() + "/functions/v1/proxy"));
        EXPECT_EQ(settings->refreshToken(), kRefresh2);  // the refresh really happened
        settings->setAccessToken("");
        settings->setUserEmail("");
        EXPECT_TRUE(ask(std::nullopt));  // signed out: the router key goes out directly

        mainQueue.quit();
        mainThread.join();
    }

    // The secrets did travel, so their absence below means something.
    bool keySent = false;
    for (const auto& r : server.requests()) {
        keySent = keySent || r.header("Authorization") == std::string("Bearer ") + kRouterKey;
    }
    EXPECT_TRUE(keySent);
    ASSERT_FALSE(log.lines().empty());

    for (const auto& line : log.lines()) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(line.find(secret), std::string::npos) << "log line: " << line;
        }
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string content = test::readFile(entry.path());
        for (const auto& secret : secrets) {
            EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << ": " << secret;
        }
    }
    EXPECT_GE(files, 1u);  // the preferences were written
}

}  // namespace
}  // namespace nuvrel
