// Learned mappings in the local store (no backend configured): the vote rules as a table, the
// per-application patterns, and the feedback buttons' rule.
#include <gtest/gtest.h>

#include "backend/SupabaseLogger.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "platform/linux/store/SqliteLocalStore.h"
#include "platform/sim/SimStores.h"
#include "reasoning/MappingStore.h"
#include "reasoning/RouterBackend.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

class LocalMappingTest : public ::testing::Test {
  protected:
    void vote(const std::string& app, const std::string& query, int good, int bad) {
        for (int i = 0; i < good; ++i) store.saveMapping(app, query, "Save", "AXButton");
        for (int i = 0; i < bad; ++i) store.downvoteMapping(app, query, "Save");
    }

    test::TempDir dir;
    std::shared_ptr<SqliteLocalStore> local = std::make_shared<SqliteLocalStore>(dir / "n.db");
    ManualClock clock;
    ManualMainQueue queue{clock};
    MapEnvironment env{
        std::map<std::string, std::string>{{"SUPABASE_URL", ""}, {"SUPABASE_ANON_KEY", ""}}};
    std::shared_ptr<SupabaseLogger> logger = SupabaseLogger::create(
        std::make_shared<CurlHttpTransport>(),
        std::make_shared<SettingsManager>(std::make_shared<SimPreferencesStore>(),
                                          std::make_shared<SimSecretStore>()),
        queue, std::make_shared<test::TestApp>(), BackendDefaults{}, env, local);
    MappingStore store{logger, clock};
};

TEST(MappingAdmissionTest, LocalAndSharedMinimums) {
    struct Case {
        std::int64_t good, bad, minimum;
        std::optional<double> score;
    };
    const Case cases[] = {
        {1, 0, 1, 1.0},           // one confirmation answers locally
        {1, 1, 1, std::nullopt},  // ... and one thumbs-down (0.5) stops it
        {2, 1, 1, 2.0 / 3},      {3, 2, 1, 0.6},
        {3, 3, 1, std::nullopt}, {0, 0, 1, std::nullopt},
        {0, 1, 1, std::nullopt}, {1, 0, 3, std::nullopt},  // the shared table needs three
        {2, 0, 3, std::nullopt}, {3, 0, 3, 1.0},
        {3, 2, 3, 0.6},          {3, 3, 3, std::nullopt},
        {6, 4, 3, 0.6},          {5, 4, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto score = MappingStore::admissionScore(c.good, c.bad, c.minimum);
        ASSERT_EQ(score.has_value(), c.score.has_value())
            << c.good << "/" << c.bad << " min " << c.minimum;
        if (score) {
            EXPECT_DOUBLE_EQ(*score, *c.score) << c.good << "/" << c.bad;
        }
    }
}

TEST_F(LocalMappingTest, OneConfirmationAnswersAndOneRejectionStopsIt) {
    EXPECT_FALSE(store.lookupMapping("app", "where is the save button"));
    vote("app", "where is the save button", 1, 0);
    EXPECT_EQ(store.lookupMapping("app", "Save button?"),
              (std::vector<LearnedMapping>{{"Save", "AXButton", 1.0}}));
    // Per application, and per pattern.
    EXPECT_FALSE(store.lookupMapping("other.app", "save button"));
    EXPECT_FALSE(store.lookupMapping("app", "save"));

    vote("app", "save button", 0, 1);
    EXPECT_FALSE(store.lookupMapping("app", "save button"));
    vote("app", "save button", 1, 0);  // 2 good, 1 bad
    const auto back = store.lookupMapping("app", "save button");
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->front().score, 2.0 / 3);
    EXPECT_EQ(local->mappings("app"),
              (std::vector<LocalMappingRow>{{"button save", "Save", "AXButton", 2, 1}}));
}

TEST_F(LocalMappingTest, FeedbackButtonsRule) {
    struct Case {
        std::string feedback;
        FeedbackSubject subject;
        MappingFeedback outcome;
    };
    const FeedbackSubject vision{3, "app", "where is save", "Save", "AXButton"};
    FeedbackSubject learned = vision;
    learned.tier = 0;
    FeedbackSubject greeting = vision;
    greeting.tier = -1;
    FeedbackSubject noLabel = vision;
    noLabel.elementLabel.reset();
    FeedbackSubject roleLabel = vision;
    roleLabel.elementLabel = "Button";
    FeedbackSubject stopWords = vision;
    stopWords.query = "please click";
    const Case cases[] = {
        {"good", vision, MappingFeedback::saved},
        {"bad", vision, MappingFeedback::none},  // a wrong vision answer is only reported
        {"bad", learned, MappingFeedback::downvoted},
        {"good", learned, MappingFeedback::none},  // not saved again
        {"good", greeting, MappingFeedback::none},
        {"good", noLabel, MappingFeedback::none},
        {"good", roleLabel, MappingFeedback::none},
        {"good", stopWords, MappingFeedback::none},
        {"implicit_bad", learned, MappingFeedback::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.applyFeedback(c.feedback, c.subject), c.outcome)
            << c.feedback << " tier " << c.subject.tier.value_or(99);
    }
    // One save and one downvote reached the store.
    EXPECT_EQ(local->mappings("app"),
              (std::vector<LocalMappingRow>{{"save", "Save", "AXButton", 1, 1}}));
}

}  // namespace
}  // namespace nuvrel
