// nuvrel-cli companion path: the flight as scripts read it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/CliRun.h"

using nlohmann::json;

namespace {

nuvrel::test::CliRun cli(const std::string& arguments) {
    return nuvrel::test::runProgram(NUVREL_CLI_PATH, arguments);
}

json flight(const std::string& arguments) {
    auto run = cli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

// Frames come one per 1/60 s tick, in order, and the last one ends the flight.
void expectTicks(const json& out) {
    const auto& frames = out["frames"];
    ASSERT_FALSE(frames.empty());
    const double duration = out["duration"];
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i]["t"].get<double>(), (i + 1) / 60.0, 1e-6);
    }
    EXPECT_GE(frames.back()["t"].get<double>(), duration);
    EXPECT_LT(frames[frames.size() - 2]["t"].get<double>(), duration);
    EXPECT_EQ(frames.back()["scale"], 1.0);
    EXPECT_EQ(frames.back()["rotation"], 0.0);
    EXPECT_EQ(frames.back()["position"], out["end"]);
}

}  // namespace

TEST(CompanionCliTest, FlightToATargetLandsTheTipOnItAndPoints) {
    auto out = flight("companion path --from 100,300 --target 904,302");
    EXPECT_EQ(out["duration"], 1.0);
    EXPECT_EQ(out["start"], json::parse("[100.0, 300.0]"));
    EXPECT_EQ(out["end"], json::parse("[900.0, 300.0]"));
    EXPECT_EQ(out["control"], json::parse("[500.0, 220.0]"));
    EXPECT_EQ(out["final_state"], "pointing");
    expectTicks(out);
    EXPECT_EQ(out["frames"].size(), 60u);  // one second of sixtieths
    // Half way: top of the arc, swollen by 30 %.
    const auto& middle = out["frames"][29];
    EXPECT_NEAR(middle["position"][1].get<double>(), 260, 0.1);
    EXPECT_NEAR(middle["scale"].get<double>(), 1.3, 1e-3);

    auto shortest = flight("companion path --from 0,0 --target 4,2");
    EXPECT_EQ(shortest["duration"], 0.6);
    EXPECT_EQ(shortest["end"], json::parse("[0.0, 0.0]"));
    expectTicks(shortest);
}

TEST(CompanionCliTest, ReturnFliesToThePointerAndFollows) {
    auto out = flight("companion path --from 700,300 --pointer 68,276 --return");
    EXPECT_EQ(out["duration"], 0.75);
    EXPECT_EQ(out["end"], json::parse("[100.0, 300.0]"));  // pointer + (32, 24)
    EXPECT_EQ(out["control"], json::parse("[400.0, 250.0]"));
    EXPECT_EQ(out["final_state"], "following");
    expectTicks(out);
    EXPECT_EQ(out["frames"].size(), 45u);
    for (const auto& frame : out["frames"]) EXPECT_LE(frame["scale"].get<double>(), 1.15 + 1e-9);

    auto fractional = flight("companion path --from 10.5,20.25 --pointer 0.1,0.3 --return");
    EXPECT_EQ(fractional["end"], json::parse("[32.1, 24.3]"));
}

TEST(CompanionCliTest, RejectsIncompleteOrContradictoryArguments) {
    for (const char* arguments : {
             "companion",
             "companion path --target 1,2",
             "companion path --from 1,2",
             "companion path --from 1,2 --pointer 3,4",
             "companion path --from 1,2 --target 3,4 --return",
             "companion path --from 1,2 --target 3,4 --pointer 5,6 --return",
             "companion path --from 1,x --target 3,4",
             "companion path --from nan,1 --target 3,4",
             "companion path --from 1,2 --target",
             "companion path --from 1,2 --target 3,4 --speed 2",
         }) {
        EXPECT_EQ(cli(arguments).status, 2) << arguments;
    }
}
