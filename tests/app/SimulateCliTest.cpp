// nuvrel-cli simulate as a user runs it: the example scenarios give exactly their recorded
// reports, and files that are not scenarios end with status 2 and a message, never a crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/CliRun.h"
#include "support/TestSupport.h"

namespace nuvrel::test {
namespace {

using Json = nlohmann::json;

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

// The user's words: what they said, what the model answered and what the screen's elements
// are called, gathered from a scenario and from the captions of its report.
void collectWords(const Json& value, const std::string& key, std::set<std::string>& words) {
    if (value.is_object()) {
        for (const auto& [k, v] : value.items()) collectWords(v, k, words);
    } else if (value.is_array()) {
        for (const auto& v : value) collectWords(v, key, words);
    } else if (value.is_string() && (key == "speech" || key == "label" || key == "caption")) {
        words.insert(value.get<std::string>());
    }
}

std::string captionOf(const std::string& reply) {
    if (reply.starts_with("{")) {
        const Json parsed = Json::parse(reply, nullptr, false);
        return parsed.is_object() ? parsed.value("caption", std::string()) : std::string();
    }
    return reply.substr(0, reply.find("\n---ACTION---"));
}

TEST(SimulateCliTest, NoLogLineOfTheExamplesCarriesTheUsersWords) {
    for (const auto& entry : std::filesystem::directory_iterator(NUVREL_SCENARIOS_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Json scenario = Json::parse(readFile(entry.path()));
        std::set<std::string> words;
        collectWords(scenario, "", words);
        for (const auto& reply : scenario.value("replies", Json::array())) {
            if (reply.is_string()) words.insert(captionOf(reply.get<std::string>()));
            if (reply.is_object() && reply.contains("body") && reply["body"].is_string())
                words.insert(captionOf(reply["body"].get<std::string>()));
        }
        const CliRun run =
            runProgram(NUVREL_CLI_PATH, "simulate " + shellQuoted(entry.path().string()));
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> logs;
        std::istringstream report(run.out);
        for (std::string line; std::getline(report, line);) {
            const Json parsed = Json::parse(line);
            if (parsed.contains("log")) logs.push_back(parsed["log"]);
            if (parsed.contains("flight_to")) collectWords(parsed, "", words);
            // What the overlay and the companion showed is the model's (or the greeting's)
            // answer; progress words ("Clicking...") are the interface's own.
            if (parsed.value("overlay", "") == "message" &&
                !parsed["text"].get<std::string>().ends_with("..."))
                words.insert(parsed["text"]);
        }
        ASSERT_FALSE(logs.empty());
        for (const auto& word : words) {
            if (word.size() < 3) continue;  // too short to tell from the log's own words
            for (const auto& line : logs)
                EXPECT_EQ(line.find(word), std::string::npos) << '"' << word << "\" in " << line;
        }
    }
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
