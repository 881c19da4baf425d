// nuvrel-cli reply / caption / keys: the JSON shapes scripts rely on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <tuple>
#include <vector>

#include "support/CliRun.h"

using nlohmann::json;
using nuvrel::test::CliRun;
using nuvrel::test::shellQuoted;

namespace {

CliRun cli(const std::string& arguments, const std::string& input = "") {
    return nuvrel::test::runProgram(NUVREL_CLI_PATH, arguments, input);
}

json jsonOut(const CliRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

}  // namespace

TEST(ReplyCliTest, ParsePrintsCaptionAndRawAction) {
    auto out = jsonOut(cli("reply parse",
                           "Open the **File** menu.\n---ACTION---\naction=click\nx=100\ny=50\n"
                           "is_final_step=false\nsteps_estimate=3\nbbox=90,40,110,60\n"));
    EXPECT_EQ(out["caption"], "Open the **File** menu.");
    EXPECT_EQ(out["action"], json::parse(R"({"x":100,"y":50,"action":"click","text":null,
        "scroll_direction":null,"is_final_step":false,"steps_estimate":3,"bbox":[90,40,110,60]})"));

    auto plain = jsonOut(cli("reply parse", "Just text, no block."));
    EXPECT_TRUE(plain["action"].is_null());
}

TEST(ReplyCliTest, AssembleMapsPixelsToScreenPoints) {
    struct Case {
        const char* reply;
        const char* expected;
    };
    const Case cases[] = {
        {"Click Save.\n---ACTION---\naction=click\nx=100\ny=50\n",
         R"({"screen_point":[60.0,45.0],"caption":"Click Save.","stop_reason":null,
             "action":{"kind":"click","point":[60.0,45.0]},"is_final_step":true,"bbox":null})"},
        {"Scroll down.\n---ACTION---\naction=scroll\nx=0\ny=0\nscroll_direction=down\n",
         R"({"screen_point":[10.0,20.0],"caption":"Scroll down.","stop_reason":null,
             "action":{"kind":"scroll","point":[10.0,20.0],"delta":-3},"is_final_step":true,
             "bbox":null})"},
        {"Type it.\n---ACTION---\naction=type\ntext=hello\n",
         R"({"screen_point":null,"caption":"Type it.","stop_reason":null,
             "action":{"kind":"type","text":"hello"},"is_final_step":true,"bbox":null})"},
    };
    for (const auto& c : cases) {
        auto out = jsonOut(cli("reply assemble --frame 10,20,800,600 --size 1600,1200", c.reply));
        EXPECT_EQ(out, json::parse(c.expected)) << c.reply;
    }
    EXPECT_EQ(cli("reply assemble --size 1600,1200", "x").status, 2);
    EXPECT_EQ(cli("reply assemble --frame 1,2,3 --size 1600,1200", "x").status, 2);
}

TEST(ReplyCliTest, CaptionTruncateKeepsThreeSentencesWithoutAddingALineFeed) {
    auto run = cli("caption truncate", "One here. Two here. Three here. Four here.");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "One here. Two here. Three here.");
}

TEST(ReplyCliTest, KeysReportWhatPressingWouldPost) {
    struct Case {
        const char* combo;
        const char* expected;
    };
    const Case cases[] = {
        {"cmd+shift+t", R"({"blocked":false,"error":null,"key_code":17,"flags":1179648})"},
        {"Cmd + Q",
         R"({"blocked":true,"error":"Blocked destructive key combo: Cmd + Q","key_code":null,"flags":0})"},
        {"shift", R"({"blocked":false,"error":"Unknown key: shift","key_code":null,"flags":0})"},
        {"Control+Alt+BackSpace",
         R"({"blocked":true,"error":"Blocked destructive key combo: Control+Alt+BackSpace","key_code":null,"flags":0})"},
        {"alt+tab",
         R"({"blocked":true,"error":"Blocked destructive key combo: alt+tab","key_code":null,"flags":0})"},
        {"ctrl+tab", R"({"blocked":false,"error":null,"key_code":48,"flags":262144})"},
    };
    for (const auto& c : cases) {
        auto out = jsonOut(cli("keys check " + shellQuoted(c.combo)));
        EXPECT_EQ(out, json::parse(c.expected)) << c.combo;
    }
    EXPECT_EQ(jsonOut(cli("keys normalize shift+command+backspace")), "cmd+shift+delete");
    EXPECT_EQ(jsonOut(cli("keys describe ctrl+return")), "Pressing Ctrl+Enter...");
    EXPECT_EQ(cli("keys check").status, 2);
}

// A token on a command line is visible to every local user; "-" takes it from standard input.
TEST(ReplyCliTest, JwtExpiredReadsTheTokenFromStandardInput) {
    const std::string token = "e30.eyJleHAiOjEwMDB9.c2ln";  // {"exp":1000}
    for (const auto& [args, input, out] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"jwt expired " + token + " --now 2000", "", "true\n"},
             {"jwt expired - --now 2000", token + "\n", "true\n"},
             {"jwt expired - --now 500", token + "\r\n", "false\n"},
             {"jwt expired - --now 500", token, "false\n"}}) {
        auto run = cli(args, input);
        EXPECT_EQ(run.status, 0) << args << run.err;
        EXPECT_EQ(run.out, out) << args;
    }
    auto help = cli("jwt");
    EXPECT_EQ(help.status, 2);
    EXPECT_NE(help.err.find("- reads the token from standard input"), std::string::npos)
        << help.err;
}
