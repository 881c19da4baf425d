// nuvrel-cli match / snap / mapping / greeting: the JSON shapes scripts rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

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

const char* kElements = R"([
  {"index": 0, "role": "AXStaticText", "label": "Untitled", "frame": [0, 0, 400, 20]},
  {"index": 1, "role": "AXButton", "label": "Save", "frame": [500, 500, 80, 30]},
  {"index": 2, "role": "AXTextField", "label": "Name", "frame": [90, 90, 200, 24],
   "value": null, "parent_label": "Form", "depth": 3}
])";

}  // namespace

TEST(RouterCliTest, MatchPrintsTheBestElementOrNull) {
    EXPECT_EQ(jsonOut(cli("match " + shellQuoted("where is the save button"), kElements)),
              json({{"label", "Save"},
                    {"role", "AXButton"},
                    {"score", 1.0},
                    {"caption", "Click 'Save'"}}));
    EXPECT_TRUE(jsonOut(cli("match " + shellQuoted("open recent files"), kElements)).is_null());
    // The list may also come as a question input's "elements".
    const std::string wrapped = std::string(R"({"question": "x", "elements": )") + kElements + "}";
    EXPECT_EQ(jsonOut(cli("match name", wrapped))["caption"], "Type in 'Name'");
    // A role name the program does not know comes back as it was given.
    const char* unknownRole =
        R"([{"role": "AXDisclosureTriangle", "label": "Details", "frame": [0, 0, 20, 20]}])";
    EXPECT_EQ(jsonOut(cli("match details", unknownRole)), json({{"label", "Details"},
                                                                {"role", "AXDisclosureTriangle"},
                                                                {"score", 1.0},
                                                                {"caption", "'Details'"}}));
}

TEST(RouterCliTest, SnapPrintsTheRectangleAndElement) {
    const auto viaCaption =
        cli("snap --point 100,100 --caption " + shellQuoted("Click 'Save'") + " --threshold 60",
            kElements);
    EXPECT_EQ(jsonOut(viaCaption),
              json({{"rect", {60, 85, 80, 30}}, {"label", "Save"}, {"role", "AXButton"}}));
    // The decision is logged on standard error only, the label by its length: it is text from
    // the screen.
    EXPECT_NE(viaCaption.err.find("[Nuvrel][I] CU snapped via caption to <4c>"), std::string::npos);
    EXPECT_EQ(viaCaption.err.find("Save"), std::string::npos);

    EXPECT_EQ(jsonOut(cli("snap --point 1000,1000 --caption '' --threshold 60", kElements)),
              json({{"rect", {980, 990, 40, 20}}, {"label", nullptr}, {"role", nullptr}}));
    EXPECT_EQ(
        jsonOut(cli("snap --point 540.5,480 --caption 'Done' --threshold 80", kElements))["label"],
        "Save");
}

TEST(RouterCliTest, MappingRulesAndGreetings) {
    EXPECT_EQ(jsonOut(cli("mapping normalize " + shellQuoted("where is the Save button?"))),
              "button save");
    EXPECT_EQ(jsonOut(cli("mapping normalize " + shellQuoted("please click"))), "");
    EXPECT_EQ(jsonOut(cli("mapping label-valid Save")), true);
    EXPECT_EQ(jsonOut(cli("mapping label-valid AXToolbar AXToolbar")), false);
    EXPECT_EQ(jsonOut(cli("mapping label-valid 2024")), false);

    EXPECT_EQ(jsonOut(cli("greeting howdy")), "Howdy! What can I spot for you?");
    const auto notGreeting = cli("greeting " + shellQuoted("hey, open settings"));
    EXPECT_EQ(notGreeting.status, 1);
    EXPECT_EQ(notGreeting.out, "");
}

TEST(RouterCliTest, BadArgumentsAndInputAreUsageErrors) {
    struct Case {
        std::string arguments;
        std::string input;
    };
    for (const auto& c :
         std::vector<Case>{{"match", kElements},
                           {"match save", "not json"},
                           {"match save", R"([{"label": 3}])"},
                           {"snap --point 1 --caption x --threshold 60", kElements},
                           {"snap --point 1,2 --caption x", kElements},
                           {"snap --point 1,2 --caption x --threshold -5", kElements},
                           {"mapping", ""},
                           {"mapping label-valid", ""},
                           {"greeting", ""}}) {
        const auto run = cli(c.arguments, c.input);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
            << c.arguments << ": " << run.err;
    }
}
