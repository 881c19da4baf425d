// The update check against a loopback feed.
#include <gtest/gtest.h>

#include "platform/linux/http/CurlHttpTransport.h"
#include "support/HttpTestServer.h"
#include "ui/panel/AutoUpdater.h"

namespace nuvrel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using Reply = HttpTestServer::Reply;
using Outcome = AutoUpdater::Outcome;

TEST(AutoUpdaterTest, VersionsCompareNumerically) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.9", 1}, {"1.3", "1.3.0", 0},   {"v2.0.0", "1.99.99", 1},
        {"0.9", "0.10", -1},    {"1.2.3", "1.2.3", 0},
    };
    for (const auto& c : cases) {
        auto a = AutoUpdater::parseVersion(c.a);
        auto b = AutoUpdater::parseVersion(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(AutoUpdater::compareVersions(*a, *b), c.order) << c.a << " " << c.b;
    }
    for (const char* bad : {"", "1..2", "1.2-beta", "abc", ".1", "1.", "-1.0"}) {
        EXPECT_FALSE(AutoUpdater::parseVersion(bad)) << bad;
    }
}

TEST(AutoUpdaterTest, FeedAnswers) {
    HttpTestServer server;
    auto transport = std::make_shared<CurlHttpTransport>();
    MapEnvironment env({{"NUVREL_UPDATE_FEED", server.baseUrl() + "/feed.json"}});
    AutoUpdater updater(transport, "1.2.0", env);
    struct Case {
        int status;
        std::string body;
        Outcome outcome;
        std::string message;
    } cases[] = {
        {200, R"({"version":"1.3.0","url":"https://nuvrel.example/1.3.0","notes":"Faster"})",
         Outcome::newer, "Nuvrel 1.3.0 is available (you have 1.2.0)."},
        {200, R"({"version":"1.2.0","url":"https://nuvrel.example/1.2.0"})", Outcome::upToDate,
         "Nuvrel 1.2.0 is the latest version."},
        {200, R"({"version":"1.1.9","url":"https://nuvrel.example/1.1.9"})", Outcome::upToDate,
         "Nuvrel 1.2.0 is the latest version."},
        {200, R"({"version":"1.3.0","url":)", Outcome::failed,
         "The update feed could not be read."},
        {200, R"({"version":1.3,"url":"https://x"})", Outcome::failed,
         "The update feed could not be read."},
        // A newer release whose page is not on the web is never opened.
        {200, R"({"version":"9.0","url":"file:///etc/passwd"})", Outcome::failed,
         "The update feed could not be read."},
        {503, "", Outcome::failed, "The update server answered with HTTP status 503."},
    };
    for (const auto& c : cases) {
        server.on("GET", "/feed.json",
                  [c](const RecordedRequest&) { return Reply(c.status, c.body); });
        auto result = updater.check();
        EXPECT_EQ(result.outcome, c.outcome) << c.body;
        EXPECT_EQ(result.message, c.message) << c.body;
    }
    server.on("GET", "/feed.json", [](const RecordedRequest&) {
        return Reply(
            200, R"({"version":"1.3.0","url":"https://nuvrel.example/1.3.0","notes":"Faster"})");
    });
    auto newer = updater.check();
    ASSERT_TRUE(newer.release);
    EXPECT_EQ(newer.release->url, "https://nuvrel.example/1.3.0");
    EXPECT_EQ(newer.release->notes, "Faster");
}

// Long notes are cut to 2000 characters between characters, never inside one: a cut inside a
// UTF-8 sequence leaves text that no JSON writer or text widget accepts.
TEST(AutoUpdaterTest, LongNotesAreCutBetweenCharacters) {
    HttpTestServer server;
    MapEnvironment env({{"NUVREL_UPDATE_FEED", server.baseUrl() + "/feed.json"}});
    std::string notes(1999, 'a');
    for (int i = 0; i < 10; ++i) notes += "\u00e9";
    server.on("GET", "/feed.json", [&](const RecordedRequest&) {
        return Reply(200, R"({"version":"1.3.0","url":"https://nuvrel.example/1.3.0","notes":")" +
                              notes + R"("})");
    });
    auto result = AutoUpdater(std::make_shared<CurlHttpTransport>(), "1.2.0", env).check();
    ASSERT_TRUE(result.release);
    EXPECT_EQ(result.release->notes, std::string(1999, 'a') + "\u00e9") << result.release->notes;
}

TEST(AutoUpdaterTest, UnreachableAndUnsetFeed) {
    auto transport = std::make_shared<CurlHttpTransport>();
    std::string deadUrl;
    {
        HttpTestServer server;  // a port that was free a moment ago and now refuses
        deadUrl = server.baseUrl() + "/feed.json";
    }
    MapEnvironment env({{"NUVREL_UPDATE_FEED", deadUrl}});
    auto result = AutoUpdater(transport, "1.2.0", env).check();
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.message.rfind("Could not reach the update server: ", 0), 0u) << result.message;

    MapEnvironment none;
    auto managed = AutoUpdater(transport, "1.2.0", none).check();
    EXPECT_EQ(managed.outcome, Outcome::managedByPackageManager);
    EXPECT_EQ(managed.message, "Updates for Nuvrel are managed by your package manager.");
}

}  // namespace
}  // namespace nuvrel
