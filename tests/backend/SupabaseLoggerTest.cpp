// The REST client against a real loopback server that records every request.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "backend/BackendTestSupport.h"
#include "backend/SupabaseLogger.h"
#include "core/Iso8601.h"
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
using Reply = HttpTestServer::Reply;
using MappingRow = SupabaseLogger::MappingRow;

constexpr const char* kAnon = "anon-key-for-tests";

class FixedApp final : public AppInstallation {
  public:
    std::string versionText = "1.4.2";
    std::string version() override { return versionText; }
    std::string executableFolder() override { return "/opt/nuvrel"; }
    std::string resourceFolder() override { return "/opt/nuvrel/resources"; }
    std::string osVersion() override { return "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64"; }
};

class LoggerTest : public ::testing::Test {
  protected:
    std::shared_ptr<SupabaseLogger> makeLogger() {
        return SupabaseLogger::create(transport, settings, queue, app, BackendDefaults{}, env);
    }
    // Waits for fire-and-forget work: requests, their completions and the increments they start.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            transport->waitIdle();
            logger->waitIdle();
        }
    }
    void signIn(const std::string& token) {
        settings->setAccessToken(token);
        settings->setUserEmail("ada@example.com");
    }
    static Json body(const RecordedRequest& r) { return Json::parse(r.body); }

    HttpTestServer server;
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<SimPreferencesStore> prefs = std::make_shared<SimPreferencesStore>();
    std::shared_ptr<SimSecretStore> secrets = std::make_shared<SimSecretStore>();
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(prefs, secrets);
    std::shared_ptr<FixedApp> app = std::make_shared<FixedApp>();
    MapEnvironment env{std::map<std::string, std::string>{{"SUPABASE_URL", server.baseUrl()},
                                                          {"SUPABASE_ANON_KEY", kAnon}}};
    std::shared_ptr<SupabaseLogger> logger = makeLogger();
};

TEST_F(LoggerTest, SignedOutInteractionUsesTheAnonymousKeyAndTheMinimalBody) {
    server.on("POST", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(201); });
    auto id = logger->logInteraction("where is save", std::nullopt, std::nullopt, std::nullopt,
                                     false, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(
        *id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << *id;
    ASSERT_TRUE(server.waitForRequests(1));
    auto r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/rest/v1/interactions");
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kAnon);
    EXPECT_EQ(r.header("apikey"), kAnon);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Prefer"), "return=minimal");
    EXPECT_EQ(body(r),
              Json({{"id", *id}, {"question", "where is save"}, {"is_multi_step", false}}));

    auto second = logger->logInteraction("again", std::nullopt, std::nullopt, std::nullopt, false,
                                         std::nullopt, std::nullopt, std::nullopt);
    EXPECT_NE(second, id);
}

TEST_F(LoggerTest, FullInteractionBodyWithContextAndTokens) {
    server.on("POST", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(201); });
    const std::string token = test::tokenExpiringIn(clock.wallNow(), 3600);
    signIn(token);
    SupabaseLogger::InteractionContext modal;
    modal.appId = "org.gnome.TextEditor";
    modal.appName = "Text Editor";
    modal.windowTitle = "notes.txt";
    modal.appCategory = "native";
    modal.browserUrl = "https://example.com/a?b=c";
    modal.isModal = true;
    modal.modalTitle = "Save Changes?";
    modal.elementLabel = "Save";
    modal.elementRole = "AXButton";
    modal.elementCount = 42;
    modal.wasSnapped = true;
    SupabaseLogger::TokenMetrics tokens{1200,         80,    1280, "google/gemini-2.5-flash",
                                        "openrouter", 0.0031};
    auto id = logger->logInteraction("save it", "Click Save", 0.9, 3, true, 2, modal, tokens);

    SupabaseLogger::InteractionContext plain;
    plain.appName = "Files";
    SupabaseLogger::TokenMetrics noCost{1, 2, 3, "m", "p", std::nullopt};
    logger->logInteraction("q", std::nullopt, std::nullopt, 0, false, std::nullopt, plain, noCost);
    ASSERT_TRUE(server.waitForRequests(2));
    auto requests = server.requests();
    std::sort(requests.begin(), requests.end(),
              [](const auto& a, const auto& b) { return a.body.size() > b.body.size(); });

    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(body(requests[0]), Json({{"id", *id},
                                       {"question", "save it"},
                                       {"is_multi_step", true},
                                       {"caption", "Click Save"},
                                       {"confidence", 0.9},
                                       {"tier", 3},
                                       {"step_count", 2},
                                       {"app_bundle_id", "org.gnome.TextEditor"},
                                       {"app_name", "Text Editor"},
                                       {"window_title", "notes.txt"},
                                       {"app_category", "native"},
                                       {"browser_url", "https://example.com/a?b=c"},
                                       {"is_modal", true},
                                       {"modal_title", "Save Changes?"},
                                       {"element_label", "Save"},
                                       {"element_role", "AXButton"},
                                       {"element_count", 42},
                                       {"was_snapped", true},
                                       {"prompt_tokens", 1200},
                                       {"completion_tokens", 80},
                                       {"total_tokens", 1280},
                                       {"model", "google/gemini-2.5-flash"},
                                       {"provider", "openrouter"},
                                       {"estimated_cost_usd", 0.0031}}));
    // A context that is not modal sends no "is_modal"; absent values are left out, not null.
    auto small = body(requests[1]);
    EXPECT_FALSE(small.contains("is_modal"));
    EXPECT_FALSE(small.contains("estimated_cost_usd"));
    EXPECT_FALSE(small.contains("caption"));
    EXPECT_EQ(small["tier"], 0);
    EXPECT_EQ(small["app_name"], "Files");
    EXPECT_TRUE(small["tier"].is_number_integer());
}

TEST_F(LoggerTest, FailedInsertsOnlyLog) {
    LogCapture log;
    server.on("POST", "/rest/v1/interactions",
              [](const RecordedRequest&) { return Reply(500, R"({"message":"boom"})"); });
    auto id = logger->logInteraction("q", std::nullopt, std::nullopt, std::nullopt, false,
                                     std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(id);
    server.on("PATCH", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(404); });
    logger->submitFeedback(*id, "thumbs_up");
    settle();
    EXPECT_TRUE(log.contains("[Nuvrel] SupabaseLogger POST status: 500"));
    EXPECT_TRUE(log.contains("[Nuvrel] SupabaseLogger PATCH status: 404"));

    server.on("POST", "/rest/v1/interactions", [](const RecordedRequest&) {
        Reply reply(201, "{}");
        reply.dropBody = true;
        return reply;
    });
    logger->logInteraction("q", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                           std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(log.countPrefix("[Nuvrel] SupabaseLogger POST error: "), 1u);
}

TEST_F(LoggerTest, FeedbackPatchesTheInteractionById) {
    server.on("PATCH", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(204); });
    const std::string id = "0b7e5f2c-8d1a-4c3e-9f00-1a2b3c4d5e6f";
    logger->submitFeedback(id, "thumbs_down");
    ASSERT_TRUE(server.waitForRequests(1));
    auto r = server.requests()[0];
    EXPECT_EQ(r.method, "PATCH");
    EXPECT_EQ(r.target, "/rest/v1/interactions?id=eq." + id);
    EXPECT_EQ(r.header("Prefer"), "return=minimal");
    EXPECT_EQ(body(r), Json({{"feedback", "thumbs_down"}}));
}

// A small stand-in for the mappings table: one unique row per bundle, pattern and label.
class MappingTable {
  public:
    explicit MappingTable(HttpTestServer& server) {
        server.on("POST", "/rest/v1/mappings", [this](const RecordedRequest& r) {
            std::lock_guard lock(mutex);
            auto row = Json::parse(r.body);
            for (const auto& existing : rows) {
                if (existing["element_label"] == row["element_label"])
                    return Reply(409, R"({"code":"23505"})");
            }
            rows.push_back(row);
            return Reply(201);
        });
        server.on("GET", "/rest/v1/mappings", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            Json out = Json::array();
            for (const auto& row : rows) {
                Json r = row;
                r.erase("app_bundle_id");
                r.erase("last_confirmed_at");
                out.push_back(r);
            }
            return Reply(200, out.dump());
        });
        server.on("PATCH", "/rest/v1/mappings", [](const RecordedRequest&) { return Reply(204); });
    }
    std::mutex mutex;
    std::vector<Json> rows;
};

TEST_F(LoggerTest, SecondUpsertCountsAConfirmationWithOneReadAndOnePatch) {
    MappingTable table(server);
    logger->upsertMapping("org.gnome.Nautilus", "new folder", "New Folder", "AXButton");
    settle();
    clock.advance(std::chrono::seconds(90));
    logger->upsertMapping("org.gnome.Nautilus", "new folder", "New Folder", "AXButton");
    settle();

    auto posts = server.requestsTo("/rest/v1/mappings");
    ASSERT_EQ(posts.size(), 4u);  // POST, POST (409), GET, PATCH
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("Prefer"), "return=minimal");
    EXPECT_EQ(body(posts[0]),
              Json({{"app_bundle_id", "org.gnome.Nautilus"},
                    {"query_pattern", "new folder"},
                    {"element_label", "New Folder"},
                    {"element_role", "AXButton"},
                    {"good_count", 1},
                    {"bad_count", 0},
                    {"last_confirmed_at", iso8601(clock.wallNow() - std::chrono::seconds(90))}}));
    EXPECT_EQ(posts[2].method, "GET");
    EXPECT_FALSE(posts[2].header("Prefer"));
    EXPECT_EQ(posts[3].method, "PATCH");
    EXPECT_EQ(posts[3].query,
              "app_bundle_id=eq.org.gnome.Nautilus&query_pattern=eq.new%20folder&element_label=eq."
              "New%20Folder");
    EXPECT_EQ(body(posts[3]),
              Json({{"good_count", 2}, {"last_confirmed_at", iso8601(clock.wallNow())}}));
    EXPECT_TRUE(std::regex_match(iso8601(clock.wallNow()),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST_F(LoggerTest, BadCountReadsThenPatchesOnlyAMatchingLabel) {
    server.on("GET", "/rest/v1/mappings", [](const RecordedRequest&) {
        return Reply(
            200,
            R"([{"element_label":"Save As","element_role":null,"good_count":3,"bad_count":1,"query_pattern":"save"},
                              {"element_label":"Save","element_role":"AXButton","good_count":5,"bad_count":2,"query_pattern":"save"}])");
    });
    server.on("PATCH", "/rest/v1/mappings", [](const RecordedRequest&) { return Reply(204); });
    logger->incrementBadCount("app", "save", "Save");
    settle();
    auto patches = server.requestsTo("/rest/v1/mappings");
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1].method, "PATCH");
    EXPECT_EQ(body(patches[1]), Json({{"bad_count", 3}}));

    server.clearRequests();
    logger->incrementBadCount("app", "save", "save");  // labels match exactly or not at all
    settle();
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(LoggerTest, FetchMappingsEncodesTheFilterAndKeepsWellFormedRows) {
    server.on("GET", "/rest/v1/mappings", [](const RecordedRequest&) {
        return Reply(200, R"([
            {"element_label":"A","element_role":"AXButton","good_count":4,"bad_count":0,"query_pattern":"p"},
            {"element_label":"no counts","query_pattern":"p"},
            {"element_label":"B","element_role":7,"good_count":1,"bad_count":2,"query_pattern":"p"},
            {"element_label":"C","good_count":1.5,"bad_count":0,"query_pattern":"p"},
            {"element_label":"D","good_count":2,"bad_count":0,"query_pattern":"p"}])");
    });
    auto rows =
        logger->fetchMappings("com.example.my app&x=1", std::string("open & save = done+more"));
    EXPECT_EQ(rows, (std::vector<MappingRow>{{"A", "AXButton", 4, 0, "p"},
                                             {"B", std::nullopt, 1, 2, "p"},
                                             {"D", std::nullopt, 2, 0, "p"}}));
    auto r = server.requests().at(0);
    EXPECT_EQ(r.query,
              "app_bundle_id=eq.com.example.my%20app%26x%3D1&query_pattern=eq.open%20%26%20save%20%"
              "3D%20done%2Bmore"
              "&select=element_label,element_role,good_count,bad_count,query_pattern");
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kAnon);
    EXPECT_FALSE(r.header("Prefer"));

    server.clearRequests();
    logger->fetchMappings("app", std::nullopt);
    EXPECT_EQ(server.requests().at(0).query,
              "app_bundle_id=eq.app&select=element_label,element_role,good_count,bad_count,query_"
              "pattern");
}

TEST_F(LoggerTest, FetchMappingsFailuresGiveAnEmptyList) {
    struct Case {
        std::string name;
        Reply reply;
        bool logged;
    };
    Reply dropped(200, "[]");
    dropped.dropBody = true;
    const std::vector<Case> cases = {
        {"206",
         Reply(206, R"([{"element_label":"A","good_count":1,"bad_count":0,"query_pattern":"p"}])"),
         false},
        {"500", Reply(500, "<html>", "text/html"), false},
        {"object",
         Reply(200, R"({"element_label":"A","good_count":1,"bad_count":0,"query_pattern":"p"})"),
         false},
        {"array of non-objects",
         Reply(200,
               R"([{"element_label":"A","good_count":1,"bad_count":0,"query_pattern":"p"}, 5])"),
         false},
        {"not json", Reply(200, "not json", "text/plain"), true},
        {"dropped", dropped, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/rest/v1/mappings", [&](const RecordedRequest&) { return c.reply; });
        LogCapture log;
        EXPECT_TRUE(logger->fetchMappings("app", std::string("p")).empty());
        EXPECT_EQ(log.countPrefix("[Nuvrel] SupabaseLogger fetchMappings error: "),
                  c.logged ? 1u : 0u);
    }
}

TEST_F(LoggerTest, RegistrationConflictPatchesTheUserByEncodedEmail) {
    std::atomic<int> posts{0};
    server.on("POST", "/rest/v1/users",
              [&](const RecordedRequest&) { return Reply(++posts == 1 ? 201 : 409); });
    server.on("PATCH", "/rest/v1/users", [](const RecordedRequest&) { return Reply(204); });
    logger->registerUser("ada+nuvrel@example.com", "auth-123");
    settle();
    logger->registerUser("ada+nuvrel@example.com", "auth-123");
    settle();
    auto requests = server.requestsTo("/rest/v1/users");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Prefer"), "return=minimal,resolution=merge-duplicates");
    const std::string stamp = iso8601(clock.wallNow());
    EXPECT_EQ(body(requests[0]), Json({{"auth_id", "auth-123"},
                                       {"email", "ada+nuvrel@example.com"},
                                       {"last_sign_in_at", stamp}}));
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].query, "email=eq.ada%2Bnuvrel@example.com");
    EXPECT_EQ(requests[2].header("Prefer"), "return=minimal");
    EXPECT_EQ(body(requests[2]), Json({{"last_sign_in_at", stamp}}));

    LogCapture log;
    server.on("POST", "/rest/v1/users", [](const RecordedRequest&) { return Reply(500); });
    logger->registerUser("a@b.c", "x");
    settle();
    EXPECT_TRUE(log.contains("[Nuvrel] SupabaseLogger registerUser status: 500"));
}

TEST_F(LoggerTest, BugReportSendsTheFirst2000CharactersAndTheSubject) {
    server.on("POST", "/rest/v1/bugs", [](const RecordedRequest&) { return Reply(201); });
    // A payload whose Base64url form uses "-" or "_".
    const std::string token =
        test::makeJwt({{"sub", "user-\xc3\xbf\xef\xbf\xbe>>??"}, {"exp", 4102444800}});
    ASSERT_NE(token.substr(token.find('.'), token.rfind('.') - token.find('.')).find_first_of("-_"),
              std::string::npos);
    signIn(token);
    std::string report;
    for (int i = 0; i < 1000; ++i) report += "e\xcc\x81\xc3\xa9";  // "é" two ways: 2000 characters
    report += std::string(3000, 'x');
    LogCapture log;
    EXPECT_TRUE(logger->submitBugReport(report));
    EXPECT_TRUE(log.contains("[Nuvrel] Bug report submitted"));

    auto r = server.requests().at(0);
    EXPECT_EQ(r.header("Authorization"), "Bearer " + token);
    EXPECT_EQ(r.header("Prefer"), "return=minimal");
    auto sent = body(r);
    EXPECT_EQ(sent["auth_id"], "user-\xc3\xbf\xef\xbf\xbe>>??");
    EXPECT_EQ(sent["email"], "ada@example.com");
    EXPECT_EQ(sent["body"], report.substr(0, 5000));  // 1000 x (3 + 2 bytes)
    EXPECT_EQ(sent["app_version"], "1.4.2");
    EXPECT_EQ(sent["macos_version"], "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");

    server.clearRequests();
    app->versionText = "";
    EXPECT_TRUE(logger->submitBugReport(std::string(5000, 'y')));
    sent = body(server.requests().at(0));
    EXPECT_EQ(sent["body"], std::string(2000, 'y'));
    EXPECT_FALSE(sent.contains("app_version"));
}

TEST_F(LoggerTest, BugReportFailures) {
    LogCapture log;
    EXPECT_FALSE(logger->submitBugReport("signed out"));
    for (const std::string& bad : {std::string("abc.def"), std::string("a.!!!.c"),
                                   test::makeJwt({{"exp", 1}}), test::makeJwt({{"sub", 12}})}) {
        settings->setAccessToken(bad);
        EXPECT_FALSE(logger->submitBugReport("x")) << bad;
    }
    EXPECT_EQ(server.requestCount(), 0u);

    signIn(test::makeJwt({{"sub", "u"}}));
    server.on("POST", "/rest/v1/bugs",
              [](const RecordedRequest&) { return Reply(403, R"({"message":"rls"})"); });
    EXPECT_FALSE(logger->submitBugReport("x"));
    EXPECT_TRUE(log.contains("[Nuvrel] Bug report failed: status 403"));

    server.on("POST", "/rest/v1/bugs", [](const RecordedRequest&) {
        Reply reply(201, "{}");
        reply.dropBody = true;
        return reply;
    });
    EXPECT_FALSE(logger->submitBugReport("x"));
    EXPECT_EQ(log.countPrefix("[Nuvrel] Bug report error: "), 1u);

    // A peer that does not answer in HTTP has not accepted anything.
    test::RawTcpServer notHttp("hello\n");
    env = MapEnvironment(std::map<std::string, std::string>{{"SUPABASE_URL", notHttp.baseUrl()},
                                                            {"SUPABASE_ANON_KEY", kAnon}});
    EXPECT_FALSE(logger->submitBugReport("x"));
    EXPECT_TRUE(log.contains("[Nuvrel] Bug report failed: status -1"));
}

TEST_F(LoggerTest, NotConfiguredMakesEveryOperationANoOp) {
    for (const auto& vars : std::vector<std::map<std::string, std::string>>{
             {{"SUPABASE_URL", ""}, {"SUPABASE_ANON_KEY", kAnon}},
             {{"SUPABASE_URL", server.baseUrl()}, {"SUPABASE_ANON_KEY", ""}},
         }) {
        env = MapEnvironment(vars);  // read again on every use
        signIn(test::makeJwt({{"sub", "u"}, {"exp", 1}}));
        LogCapture log;
        EXPECT_FALSE(logger->isConfigured());
        EXPECT_FALSE(logger->logInteraction("q", std::nullopt, std::nullopt, std::nullopt, false,
                                            std::nullopt, std::nullopt, std::nullopt));
        logger->submitFeedback("id", "thumbs_up");
        logger->registerUser("a@b.c", "u");
        EXPECT_TRUE(logger->fetchMappings("app", std::nullopt).empty());
        logger->upsertMapping("app", "p", "L", std::nullopt);
        logger->incrementBadCount("app", "p", "L");
        EXPECT_FALSE(logger->submitBugReport("x"));
        settle();
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "[Nuvrel] SupabaseLogger: not configured, skipping log",
                      "[Nuvrel] SupabaseLogger: not configured, skipping user registration"}));
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LoggerTest, WritesStartABackgroundRefreshButSendTheCurrentToken) {
    server.on("POST", "/auth/v1/token", [this](const RecordedRequest&) {
        Json tokens = {{"access_token", test::tokenExpiringIn(clock.wallNow(), 3600)},
                       {"refresh_token", "r2"}};
        return Reply(200, tokens.dump());
    });
    server.on("PATCH", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(204); });
    const std::string expired = test::tokenExpiringIn(clock.wallNow(), -60);
    signIn(expired);
    settings->setRefreshToken("r1");
    logger->submitFeedback("id-1", "thumbs_up");
    ASSERT_TRUE(queue.runUntil([&] { return settings->refreshToken() == "r2"; }));
    ASSERT_TRUE(server.waitForRequests(2));
    settle();
    auto patch = server.requestsTo("/rest/v1/interactions").at(0);
    EXPECT_EQ(patch.header("Authorization"), "Bearer " + expired);
    EXPECT_EQ(server.requestsTo("/auth/v1/token").size(), 1u);
}

}  // namespace
}  // namespace nuvrel
