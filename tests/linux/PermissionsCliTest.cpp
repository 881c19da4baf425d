// nuvrel-cli permissions in the private session, where all three are granted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/CliRun.h"

namespace nuvrel {
namespace {

TEST(PermissionsCliTest, PrintsTheThreeChecksWithDetails) {
    auto run = test::runProgram(NUVREL_CLI_PATH, "permissions");
    ASSERT_EQ(run.status, 0) << run.err;
    auto out = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (auto& [key, value] : out.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"accessibility", "screen_recording", "microphone",
                                              "all_granted", "details", "desktop"}));
    EXPECT_EQ(out["desktop"]["name"], "X11") << run.out;
    EXPECT_TRUE(out["accessibility"].get<bool>()) << run.out;
    EXPECT_TRUE(out["screen_recording"].get<bool>()) << run.out;
    EXPECT_TRUE(out["microphone"].get<bool>()) << run.out;
    EXPECT_TRUE(out["all_granted"].get<bool>());
    for (const char* key : {"accessibility", "screen_recording", "microphone"}) {
        ASSERT_TRUE(out["details"][key].is_string());
        EXPECT_FALSE(out["details"][key].get<std::string>().empty());
    }
    auto wrong = test::runProgram(NUVREL_CLI_PATH, "permissions extra");
    EXPECT_EQ(wrong.status, 2);
}

}  // namespace
}  // namespace nuvrel
