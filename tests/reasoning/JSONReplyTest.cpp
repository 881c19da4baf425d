#include <gtest/gtest.h>

#include "core/Log.h"
#include "reasoning/StreamingResponseParser.h"
#include "reasoning/VisionResponse.h"

using namespace nuvrel;

namespace {

template <class F>
VisionParsedResponse response(F change) {
    VisionParsedResponse r;
    change(r);
    return r;
}

}  // namespace

TEST(ParseVisionResponseTest, ReadsTheObjectsFields) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<VisionParsedResponse> expected;
    };
    const Case cases[] = {
        {"fenced reply",
         "```json\n{\"action\": \"CLICK\", \"x\": 10.5, \"y\": 20, \"caption\": \"Here\"}\n```",
         response([](auto& r) { r.action = "click", r.x = 11, r.y = 20, r.caption = "Here"; })},
        {"prose around the object", "Sure! {\"caption\":\"A\"} Hope that helps",
         response([](auto& r) { r.caption = "A"; })},
        {"every field",
         R"({"action":"Scroll","x":-2.5,"y":3,"text":"Keep Case","scroll_direction":"UP",)"
         R"("caption":"c","is_final_step":false,"steps_estimate":4,"stop_reason":"END_TURN"})",
         response([](auto& r) {
             r.action = "scroll", r.x = -3, r.y = 3, r.text = "Keep Case", r.scrollDirection = "up",
             r.caption = "c", r.isFinalStep = false, r.stepsEstimate = 4, r.stopReason = "end_turn";
         })},
        {"empty object gives the defaults", "{}", VisionParsedResponse{}},
        {"wrong types are absent",
         R"({"action":1,"x":"10","y":true,"caption":null,"text":5,"steps_estimate":[1]})",
         VisionParsedResponse{}},
        {"numbers out of range are absent",
         R"({"x":9223372036854775808,"y":1e300,"steps_estimate":-9.3e18})", VisionParsedResponse{}},
        {"64-bit extremes", R"({"x":9223372036854775807,"y":-9223372036854775808})",
         response([](auto& r) { r.x = INT64_MAX, r.y = INT64_MIN; })},
        {"number as final step: zero", R"({"is_final_step":0})",
         response([](auto& r) { r.isFinalStep = false; })},
        {"number as final step: other", R"({"is_final_step":0.5})", VisionParsedResponse{}},
        {"string final step is ignored", R"({"is_final_step":"false"})", VisionParsedResponse{}},
        {"empty action stays empty", R"({"action":""})", response([](auto& r) { r.action = ""; })},
        {"last } before first {", "} oops {", std::nullopt},
        {"no closing brace", "{\"a\":1", std::nullopt},
        {"two objects", "{\"a\":1} and {\"b\":2}", std::nullopt},
        {"array", "[1, 2]", std::nullopt},
        {"string", "\"{\"", std::nullopt},
        {"lone surrogate escape", R"({"caption":"\ud800"})", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(VisionResponse::parseVisionResponse(c.reply), c.expected) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

TEST(ParseJSONFallbackTest, BuildsTheActionUnlessNoneWithoutX) {
    const auto noAction =
        StreamingResponseParser::parseJSONFallback(R"({"caption":"Hi","action":"none"})");
    EXPECT_EQ(noAction, (StreamedVisionResult{"Hi", std::nullopt}));

    const auto namedNone = StreamingResponseParser::parseJSONFallback(
        R"({"caption":"Hi","action":"none","x":4,"stop_reason":"end_turn","steps_estimate":2})");
    ParsedAction expected;
    expected.action = "none";
    expected.x = 4;
    expected.stepsEstimate = 2;
    EXPECT_EQ(namedNone, (StreamedVisionResult{"Hi", expected}));

    EXPECT_EQ(StreamingResponseParser::parseJSONFallback("no json"), std::nullopt);
}

TEST(ParseJSONFallbackTest, ParseTakesTheJSONPathOnlyForABareObject) {
    const std::string fenced =
        "```json\n{\"action\":\"CLICK\",\"x\":10.5,\"y\":20,\"caption\":\"Here\"}\n```";
    EXPECT_EQ(StreamingResponseParser::parse(fenced), (StreamedVisionResult{fenced, std::nullopt}));

    const auto bare = StreamingResponseParser::parse(
        "\n {\"action\":\"CLICK\",\"x\":10.5,\"y\":20,\"caption\":\"Here\"} ");
    ASSERT_TRUE(bare.action);
    EXPECT_EQ(bare.caption, "Here");
    EXPECT_EQ(bare.action->x, 11);
    EXPECT_EQ(bare.action->action, "click");
    EXPECT_EQ(bare.action->bbox, std::nullopt);
}
