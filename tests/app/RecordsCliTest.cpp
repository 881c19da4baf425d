// nuvrel-cli feedback and history over a local store in a temporary data folder, with no
// backend configured.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/linux/store/SqliteLocalStore.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using nlohmann::json;
using test::shellQuoted;

class RecordsCliTest : public ::testing::Test {
  protected:
    test::CliRun cli(const std::string& arguments) {
        const std::string env =
            "-C " + shellQuoted(home.path().string()) + " HOME=" + shellQuoted(home.path()) +
            " XDG_CONFIG_HOME=" + shellQuoted((home / "config").string()) +
            " XDG_DATA_HOME=" + shellQuoted((home / "data").string()) +
            " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent SUPABASE_URL= SUPABASE_ANON_KEY= ";
        return test::runProgram("/usr/bin/env",
                                env + shellQuoted(NUVREL_CLI_PATH) + " " + arguments);
    }
    void record(const std::string& id, const std::string& question, std::int64_t tier) {
        SqliteLocalStore store(home / "data/nuvrel/nuvrel.db");
        LocalInteraction i;
        i.id = id;
        i.time = "2026-12-13T03:0" + std::to_string(tier) + ":00Z";
        i.appId = "org.gtk.WidgetFactory";
        i.question = question;
        i.caption = "Click 'Save'";
        i.tier = tier;
        i.elementLabel = "Save";
        i.elementRole = "AXButton";
        ASSERT_TRUE(store.addInteraction(i));
    }
    static json parsed(const test::CliRun& run) {
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out);
    }

    test::TempDir home;
};

TEST_F(RecordsCliTest, FeedbackAppliesTheButtonsRulesAndHistoryShowsIt) {
    EXPECT_EQ(parsed(cli("history")), json::array());
    const auto none = cli("feedback good");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no interaction has been recorded"), std::string::npos) << none.err;

    record("11111111-1111-4111-8111-111111111111", "where is save", 3);
    record("22222222-2222-4222-8222-222222222222", "where is save", 0);
    // Default: the last interaction (a learned answer), thumbs-down weakens its mapping.
    EXPECT_EQ(parsed(cli("feedback bad")),
              json({{"interaction_id", "22222222-2222-4222-8222-222222222222"},
                    {"feedback", "bad"},
                    {"mapping", "downvoted"}}));
    // An earlier vision answer by id: thumbs-up saves the mapping.
    EXPECT_EQ(parsed(cli("feedback good --id 11111111-1111-4111-8111-111111111111")),
              json({{"interaction_id", "11111111-1111-4111-8111-111111111111"},
                    {"feedback", "good"},
                    {"mapping", "saved"}}));
    // Thumbs-down on a vision answer is recorded and changes no mapping.
    EXPECT_EQ(parsed(cli("feedback bad --id 11111111-1111-4111-8111-111111111111"))["mapping"],
              nullptr);

    SqliteLocalStore store(home / "data/nuvrel/nuvrel.db");
    EXPECT_EQ(store.mappings("org.gtk.WidgetFactory"),
              (std::vector<LocalMappingRow>{{"save", "Save", "AXButton", 1, 0}}));

    EXPECT_EQ(parsed(cli("history --limit 1")),
              json::parse(R"([{"id": "22222222-2222-4222-8222-222222222222",
                               "time": "2026-12-13T03:00:00Z",
                               "app_bundle_id": "org.gtk.WidgetFactory",
                               "question": "where is save", "caption": "Click 'Save'",
                               "tier": 0, "feedback": "bad"}])"));
    const auto all = parsed(cli("history"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["feedback"], "bad");
}

TEST_F(RecordsCliTest, BadArgumentsAreUsageErrors) {
    for (const char* arguments :
         {"feedback", "feedback great", "feedback good --id", "feedback good extra",
          "history --limit", "history --limit x", "history --limit -1", "history 5"}) {
        const auto run = cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("usage: nuvrel-cli"), std::string::npos) << arguments;
    }
    const auto unknown = cli("feedback good --id 33333333-3333-4333-8333-333333333333");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no interaction 33333333"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace nuvrel
