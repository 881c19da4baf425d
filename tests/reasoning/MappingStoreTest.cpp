// The learned-mapping store over a real SupabaseLogger and a loopback backend, on the manual
// clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/Log.h"
#include "reasoning/MappingStore.h"
#include "reasoning/RouterBackend.h"
#include "support/TestSupport.h"

using namespace nuvrel;
using nlohmann::json;
using test::mappingRow;

namespace {

class MappingStoreTest : public ::testing::Test {
  protected:
    test::HttpTestServer server;
    test::MappingsBackend backend{server};
    ManualClock clock;
    test::LoggerRig rig{server, clock};
    MappingStore store{rig.logger, clock};
};

}  // namespace

TEST_F(MappingStoreTest, LookupAdmitsByVotesAndKeepsTheBackendOrder) {
    backend.setRows(json::array({
        mappingRow("Save", "button save", 3, 2),                 // 0.6: kept
        mappingRow("Save All", "button save", 2, 0),             // too few good votes
        mappingRow("Save As", "button save", 3, 3),              // 0.5
        mappingRow("Export", "export", 9, 0),                    // another question
        mappingRow("Store", "button save", 4, 0, std::nullopt),  // 1.0: kept, no role
    }));
    const auto found = store.lookupMapping("org.gnome.TextEditor", "Where is the SAVE button?");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<LearnedMapping>{{"Save", "AXButton", 0.6},
                                                   {"Store", std::nullopt, 1.0}}));
    ASSERT_EQ(backend.reads(), 1u);
    // All of the application's mappings are read; matching happens here.
    EXPECT_EQ(backend.requests("GET")[0].query,
              "app_bundle_id=eq.org.gnome.TextEditor&select=element_label,element_role,good_count,"
              "bad_count,query_pattern");

    EXPECT_FALSE(store.lookupMapping("org.gnome.TextEditor", "export the button"));
}

TEST_F(MappingStoreTest, StopWordOnlyQueryIsAbsentWithoutARead) {
    EXPECT_FALSE(store.lookupMapping("app", "please click"));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MappingStoreTest, CacheLivesStrictlyLessThan600Seconds) {
    backend.setRows(json::array({mappingRow("Save", "save", 5, 0)}));
    ASSERT_TRUE(store.lookupMapping("app", "save"));
    clock.advance(std::chrono::seconds(599));
    backend.setRows(json::array());  // the backend changed; the cache still answers
    EXPECT_TRUE(store.lookupMapping("app", "save"));
    EXPECT_EQ(backend.reads(), 1u);

    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(store.lookupMapping("app", "save"));
    EXPECT_EQ(backend.reads(), 2u);

    // Each application has its own entry.
    store.lookupMapping("other.app", "save");
    EXPECT_EQ(backend.reads(), 3u);
}

TEST_F(MappingStoreTest, SaveAndDownvoteForceTheNextLookupToRead) {
    backend.setRows(json::array({mappingRow("Save", "save", 5, 0)}));
    store.lookupMapping("app", "save");
    store.lookupMapping("other.app", "save");
    ASSERT_EQ(backend.reads(), 2u);

    store.saveMapping("app", "tap Save", "Save", "AXButton");
    rig.settle();
    const auto posts = backend.requests("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(json::parse(posts[0].body)["query_pattern"], "save");
    store.lookupMapping("app", "save");
    store.lookupMapping("other.app", "save");  // untouched
    EXPECT_EQ(backend.reads(), 3u);

    const std::size_t before = backend.reads();
    store.downvoteMapping("app", "where is save", "Save");
    rig.settle();  // the logger reads the row and patches its bad count
    ASSERT_EQ(backend.requests("PATCH").size(), 1u);
    EXPECT_EQ(json::parse(backend.requests("PATCH")[0].body), json({{"bad_count", 1}}));
    const std::size_t afterDownvote = backend.reads();
    EXPECT_EQ(afterDownvote, before + 1);
    store.lookupMapping("app", "save");
    EXPECT_EQ(backend.reads(), afterDownvote + 1);

    // A question of stop words only changes nothing.
    store.downvoteMapping("app", "please", "Save");
    store.saveMapping("app", "click", "Save", std::nullopt);
    rig.settle();
    store.lookupMapping("app", "save");
    EXPECT_EQ(backend.reads(), afterDownvote + 1);
    EXPECT_EQ(backend.requests("POST").size(), 1u);
}

TEST_F(MappingStoreTest, LowQualityLabelsAreLoggedAndNotStored) {
    LogCapture log;
    store.saveMapping("app", "save", "OK", "AXButton");
    store.saveMapping("app", "save", "Button", std::nullopt);
    store.saveMapping("app", "save", "2024", "AXStaticText");
    store.saveMapping("app", "toolbar", "AXToolbar", "AXToolbar");
    rig.settle();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Nuvrel][I] MappingStore: rejecting low-quality label <2c> (role=AXButton)",
                  "[Nuvrel][I] MappingStore: rejecting low-quality label <6c> (role=nil)",
                  "[Nuvrel][I] MappingStore: rejecting low-quality label <4c> (role=AXStaticText)",
                  "[Nuvrel][I] MappingStore: rejecting low-quality label <9c> (role=AXToolbar)"}));
    EXPECT_EQ(server.requestCount(), 0u);

    store.saveMapping("app", "save", "Save", "AXButton");
    rig.settle();
    EXPECT_EQ(backend.requests("POST").size(), 1u);
}

TEST_F(MappingStoreTest, FailedReadIsCachedAsNoMappings) {
    backend.setRows(json::object({{"message", "boom"}}), 500);
    EXPECT_FALSE(store.lookupMapping("app", "save"));
    backend.setRows(json::array({mappingRow("Save", "save", 5, 0)}));
    EXPECT_FALSE(store.lookupMapping("app", "save"));
    EXPECT_EQ(backend.reads(), 1u);
}

TEST_F(MappingStoreTest, ReadStartedBeforeASaveDoesNotRefillTheCache) {
    std::atomic<bool> release{false};
    server.on("GET", "/rest/v1/mappings", [&](const test::RecordedRequest&) {
        test::waitUntil([&] { return release.load(); });
        return test::HttpTestServer::Reply{200,
                                           json::array({mappingRow("Old", "save", 5, 0)}).dump()};
    });
    std::optional<std::vector<LearnedMapping>> first;
    std::thread lookup([&] { first = store.lookupMapping("app", "save"); });
    ASSERT_TRUE(server.waitForRequests(1));
    store.saveMapping("app", "save", "New Save", "AXButton");
    release = true;
    lookup.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->front().elementLabel, "Old");

    store.lookupMapping("app", "save");
    EXPECT_EQ(backend.reads(), 2u);
    rig.settle();
}
