// The backend client over a local store: what it keeps without a backend, and the outbox
// against a loopback backend that is down, failing or answering duplicates.
#include <gtest/gtest.h>

#include "backend/SupabaseLogger.h"
#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/linux/store/SqliteLocalStore.h"
#include "platform/sim/SimStores.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using Json = nlohmann::json;
using test::HttpTestServer;
using test::RecordedRequest;
using Reply = HttpTestServer::Reply;

class NoApp final : public AppInstallation {
  public:
    std::string version() override { return "0.1.0"; }
    std::string executableFolder() override { return "/opt/nuvrel"; }
    std::string resourceFolder() override { return "/opt/nuvrel/resources"; }
    std::string osVersion() override { return "Debian GNU/Linux 12"; }
};

class OutboxTest : public ::testing::Test {
  protected:
    void point(const std::string& url) {
        env.set("SUPABASE_URL", url);
        env.set("SUPABASE_ANON_KEY", url.empty() ? "" : "anon");
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            transport->waitIdle();
            logger->waitIdle();
        }
    }
    std::string log(const std::string& question) {
        return logger
            ->logInteraction(question, "Click Save", 0.9, 3, false, std::nullopt, std::nullopt,
                             std::nullopt)
            .value();
    }
    // The method and target of each request, in arrival order.
    static std::vector<std::string> lines(const HttpTestServer& server) {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
        return out;
    }

    test::TempDir dir;
    std::shared_ptr<SqliteLocalStore> local = std::make_shared<SqliteLocalStore>(dir / "nuvrel.db");
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>();
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>(
        std::make_shared<SimPreferencesStore>(), std::make_shared<SimSecretStore>());
    MapEnvironment env{
        std::map<std::string, std::string>{{"SUPABASE_URL", ""}, {"SUPABASE_ANON_KEY", ""}}};
    std::shared_ptr<SupabaseLogger> logger = SupabaseLogger::create(
        transport, settings, queue, std::make_shared<NoApp>(), BackendDefaults{}, env, local);
};

TEST_F(OutboxTest, WithoutABackendEverythingIsKeptLocally) {
    LogCapture capture;
    const std::string id = log("where is save");
    EXPECT_TRUE(
        capture.contains("[Nuvrel] SupabaseLogger: not configured, interaction kept locally"));
    logger->submitFeedback(id, "good");
    const auto stored = local->interaction(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->question, "where is save");
    EXPECT_EQ(stored->caption, "Click Save");
    EXPECT_EQ(stored->tier, 3);
    EXPECT_EQ(stored->feedback, "good");
    EXPECT_TRUE(local->outbox().empty());  // nothing waits for a backend that does not exist

    EXPECT_EQ(logger->mappingMinimumGoodVotes(), 1);
    logger->upsertMapping("app", "save", "Save", "AXButton");
    logger->upsertMapping("app", "save", "Save", "AXButton");
    logger->incrementBadCount("app", "save", "Save");
    logger->upsertMapping("app", "export", "Export", std::nullopt);
    EXPECT_EQ(logger->fetchMappings("app", std::string("save")),
              (std::vector<SupabaseLogger::MappingRow>{{"Save", "AXButton", 2, 1, "save"}}));
    EXPECT_EQ(logger->fetchMappings("app", std::nullopt).size(), 2u);

    EXPECT_EQ(logger->keepBugReportLocally("the overlay froze"), local->location());
    EXPECT_FALSE(logger->submitBugReport("the overlay froze"));

    EXPECT_TRUE(logger->clearHistory());
    EXPECT_FALSE(local->interaction(id));
}

TEST_F(OutboxTest, DownThenUpDeliversEveryInteractionAndFeedbackInOrder) {
    // The backend answers 503 until it is up again at the same address.
    std::atomic<bool> up{false};
    HttpTestServer server;
    server.on("POST", "/rest/v1/interactions",
              [&](const RecordedRequest&) { return Reply(up ? 201 : 503); });
    server.on("PATCH", "/rest/v1/interactions",
              [&](const RecordedRequest&) { return Reply(up ? 204 : 503); });
    point(server.baseUrl());
    LogCapture capture;
    const std::string first = log("first");
    settle();
    logger->submitFeedback(first, "good");
    const std::string second = log("second");
    settle();
    ASSERT_EQ(local->outbox().size(), 3u);
    EXPECT_EQ(capture.countPrefix("[Nuvrel] Outbox: queued POST /rest/v1/interactions ("), 2u);
    EXPECT_EQ(capture.countPrefix("[Nuvrel] Outbox: queued PATCH /rest/v1/interactions?id=eq." +
                                  first + " ("),
              1u);

    up = true;
    server.clearRequests();
    logger->replayOutbox();  // as at start
    settle();
    EXPECT_EQ(lines(server), (std::vector<std::string>{
                                 "POST /rest/v1/interactions",
                                 "PATCH /rest/v1/interactions?id=eq." + first,
                                 "POST /rest/v1/interactions",
                             }));
    const auto requests = server.requests();
    EXPECT_EQ(Json::parse(requests[0].body)["id"], first);
    EXPECT_EQ(Json::parse(requests[1].body), Json({{"feedback", "good"}}));
    EXPECT_EQ(Json::parse(requests[2].body)["id"], second);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer anon");
    EXPECT_TRUE(local->outbox().empty());
    EXPECT_EQ(capture.countPrefix("[Nuvrel] Outbox: sent "), 3u);

    // Sent once: a second replay has nothing left to send.
    logger->replayOutbox();
    settle();
    EXPECT_EQ(server.requestCount(), 3u);
    // The local record has everything too.
    EXPECT_EQ(local->interaction(first)->feedback, "good");
}

TEST_F(OutboxTest, AFailedInsertGoesOutAfterTheNextSuccessfulWriteBeforeItsFeedback) {
    HttpTestServer server;
    std::atomic<int> posts{0};
    server.on("POST", "/rest/v1/interactions",
              [&](const RecordedRequest&) { return Reply(posts++ == 0 ? 500 : 201); });
    server.on("PATCH", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(204); });
    point(server.baseUrl());
    LogCapture capture;
    const std::string first = log("first");
    settle();
    ASSERT_EQ(local->outbox().size(), 1u);
    EXPECT_TRUE(capture.contains("[Nuvrel] SupabaseLogger POST status: 500"));
    EXPECT_TRUE(
        capture.contains("[Nuvrel] Outbox: queued POST /rest/v1/interactions (status 500)"));

    // Its feedback must not overtake it: it waits behind the insert.
    logger->submitFeedback(first, "bad");
    settle();
    const std::string second = log("second");
    settle();
    EXPECT_TRUE(local->outbox().empty());

    std::vector<std::string> order;
    for (const auto& r : server.requests()) {
        const auto body = Json::parse(r.body);
        order.push_back(r.method + " " +
                        (body.contains("id") ? body["id"].get<std::string>() : ""));
    }
    // first (500), then the replay of first and its feedback; second anywhere after its own
    // send (it triggers nothing the replay depends on).
    const auto firstInsert = std::find(order.begin() + 1, order.end(), "POST " + first);
    const auto feedback = std::find(order.begin(), order.end(), "PATCH ");
    ASSERT_EQ(order.front(), "POST " + first);
    ASSERT_NE(firstInsert, order.end());
    ASSERT_NE(feedback, order.end());
    EXPECT_LT(firstInsert, feedback);
    EXPECT_EQ(std::count(order.begin(), order.end(), "POST " + second), 1);
    EXPECT_EQ(std::count(order.begin(), order.end(), "POST " + first), 2);
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST_F(OutboxTest, ReplayDropsDuplicatesAndRefusalsAndStopsAtTheFirstFailure) {
    HttpTestServer server;
    const std::string to = server.baseUrl();
    // An insert whose first answer was lost: the backend already has it and answers 409.
    local->enqueue({0, "dup", "POST", "/rest/v1/interactions", R"({"id":"dup"})", to, ""});
    local->enqueue(
        {0, "bad", "PATCH", "/rest/v1/interactions?id=eq.bad", R"({"feedback":"x"})", to, ""});
    local->enqueue({0, "later", "POST", "/rest/v1/interactions", R"({"id":"later"})", to, ""});
    local->enqueue({0, "last", "POST", "/rest/v1/interactions", R"({"id":"last"})", to, ""});
    std::atomic<int> posts{0};
    server.on("POST", "/rest/v1/interactions", [&](const RecordedRequest&) {
        const int n = posts++;
        return Reply(n == 0 ? 409 : n == 1 ? 503 : 201);
    });
    server.on("PATCH", "/rest/v1/interactions", [](const RecordedRequest&) { return Reply(400); });
    point(server.baseUrl());
    LogCapture capture;
    logger->replayOutbox();
    settle();
    EXPECT_TRUE(capture.contains(
        "[Nuvrel] Outbox: POST /rest/v1/interactions was already delivered; dropped"));
    EXPECT_TRUE(capture.contains(
        "[Nuvrel] Outbox: PATCH /rest/v1/interactions?id=eq.bad refused with status 400; dropped"));
    EXPECT_TRUE(
        capture.contains("[Nuvrel] Outbox: POST /rest/v1/interactions still failing (status 503); "
                         "kept"));
    // The failure stops the replay: order is kept for the next one.
    const auto left = local->outbox();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].key, "later");
    EXPECT_EQ(left[1].key, "last");

    logger->replayOutbox();
    settle();
    EXPECT_TRUE(local->outbox().empty());
    EXPECT_EQ(server.requestCount(), 5u);
}

// "Clear history" forgets the queued writes and the kept bug reports with the history; a
// write goes only to the backend and account it was queued for.
TEST_F(OutboxTest, QueuedWritesGoNowhereElseAndClearingForgetsThem) {
    std::atomic<bool> up{false};
    HttpTestServer first;
    HttpTestServer second;
    for (auto* server : {&first, &second}) {
        server->on("POST", "/rest/v1/interactions",
                   [&](const RecordedRequest&) { return Reply(up ? 201 : 503); });
    }
    const auto queueOne = [&](const std::string& question) {
        log(question);
        settle();
    };
    const auto bodies = [](const HttpTestServer& server) {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(Json::parse(r.body)["question"]);
        return out;
    };
    // {"sub":"alice","exp":4102444800} and bob's: tokens that need no refresh.
    const std::string alice = "e30.eyJzdWIiOiJhbGljZSIsImV4cCI6NDEwMjQ0NDgwMH0.c2ln";
    const std::string bob = "e30.eyJzdWIiOiJib2IiLCJleHAiOjQxMDI0NDQ4MDB9.c2ln";
    LogCapture capture;

    // Queued anonymously for the first backend, replayed to the second: dropped.
    point(first.baseUrl());
    queueOne("anonymous on first");
    // Queued as alice; bob signs in before the replay: dropped.
    settings->setAccessToken(alice);
    queueOne("alice on first");
    ASSERT_EQ(local->outbox().size(), 2u);
    EXPECT_EQ(local->outbox()[1].account, "alice");
    EXPECT_EQ(local->outbox()[1].backend, first.baseUrl());

    up = true;
    first.clearRequests();
    settings->setAccessToken(bob);
    logger->replayOutbox();
    settle();
    EXPECT_TRUE(local->outbox().empty());
    EXPECT_TRUE(first.requests().empty());
    EXPECT_TRUE(capture.contains(
        "[Nuvrel] Outbox: POST /rest/v1/interactions was queued for another account; dropped"));
    // As alice again, at the second backend, a write queued for the first goes nowhere.
    up = false;
    settings->setAccessToken(alice);
    queueOne("alice again on first");
    up = true;
    point(second.baseUrl());
    logger->replayOutbox();
    settle();
    EXPECT_TRUE(second.requests().empty());
    EXPECT_TRUE(capture.contains(
        "[Nuvrel] Outbox: POST /rest/v1/interactions was queued for another backend; dropped"));

    // Queued before writes remembered their backend and account (an older store): dropped.
    local->enqueue({0, "old", "POST", "/rest/v1/interactions", R"({"question":"old"})"});
    logger->replayOutbox();
    settle();
    EXPECT_TRUE(local->outbox().empty());
    EXPECT_TRUE(second.requests().empty());
    EXPECT_TRUE(
        capture.contains("[Nuvrel] Outbox: POST /rest/v1/interactions was queued for an unknown "
                         "backend or account; dropped"));

    // Cleared before the backend answers again: nothing of it is ever sent.
    up = false;
    queueOne("cleared one");
    ASSERT_TRUE(logger->keepBugReportLocally("my bank page froze"));
    ASSERT_EQ(local->outbox().size(), 1u);
    EXPECT_TRUE(logger->clearHistory());
    EXPECT_TRUE(local->outbox().empty());
    EXPECT_TRUE(local->recentInteractions(10).empty());
    up = true;
    second.clearRequests();
    logger->replayOutbox();
    queueOne("after clearing");
    EXPECT_EQ(bodies(second), std::vector<std::string>{"after clearing"});
}

TEST_F(OutboxTest, VotesAreNotQueued) {
    std::string downUrl;
    {
        HttpTestServer gone;
        downUrl = gone.baseUrl();
    }
    point(downUrl);
    EXPECT_EQ(logger->mappingMinimumGoodVotes(), 3);
    logger->upsertMapping("app", "save", "Save", "AXButton");
    logger->incrementBadCount("app", "save", "Save");
    settle();
    EXPECT_TRUE(local->outbox().empty());
    // A configured backend owns the mappings: nothing is voted locally either.
    EXPECT_TRUE(local->mappings("app").empty());
}

}  // namespace
}  // namespace nuvrel
