// nuvrel-cli simulate as a user runs it: the example scenarios give exactly their recorded
// reports, and files that are not scenarios end with status 2 and a message, never a crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SimulateCliTest, ExampleScenariosGiveTheirRecordedReports) {
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(NUVREL_SCENARIOS_DIR)) {
        if (entry.path().extension() != ".json") continue;
        auto expected = entry.path();
        expected.replace_extension(".expected");
        const CliRun run =
            runProgram(NUVREL_CLI_PATH, "simulate " + shellQuoted(entry.path().string()));
        EXPECT_EQ(run.status, 0) << entry.path() << run.err;
        // Every example keeps its report beside it, and the run gives it byte for byte.
        ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
        EXPECT_EQ(run.out, readFile(expected)) << entry.path();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(SimulateCliTest, NotAScenarioExitsWithStatusTwo) {
    TempDir dir;
    const std::vector<std::string> bad = {
        "not json at all",
        "{}",
        R"({"events": [{"do": "press"}]})",
        R"({"events": [{"at": 0, "do": "jump"}]})",
        R"({"events": [{"at": 0, "do": "screen", "screen": {"elements": 3}}]})",
        R"({"events": [], "replies": [{"body": "no status"}]})",
        // A window's picture is made at its size: a million pixels square is refused.
        R"({"screen": {"window": [0, 0, 1000000, 1000000]}, "events": []})",
        R"({"events": [{"at": 0, "do": "screen", "screen": {"window": [0, 0, 16385, 10]}}]})",
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const auto file = dir.path() / ("bad" + std::to_string(i) + ".json");
        std::ofstream(file) << bad[i];
        const CliRun run = runProgram(NUVREL_CLI_PATH, "simulate " + shellQuoted(file.string()));
        EXPECT_EQ(run.status, 2) << bad[i];
        EXPECT_NE(run.err.find("nuvrel-cli simulate"), std::string::npos) << bad[i];
        EXPECT_TRUE(run.out.empty()) << bad[i];
    }
    EXPECT_EQ(runProgram(NUVREL_CLI_PATH, "simulate /nonexistent/scenario.json").status, 2);
}

}  // namespace
}  // namespace nuvrel::test
