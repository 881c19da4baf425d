#include <gtest/gtest.h>

#include "core/Log.h"
#include "reasoning/StreamingResponseParser.h"

using namespace nuvrel;
namespace parser = nuvrel::StreamingResponseParser;

namespace {

ParsedAction clickAt(std::int64_t x, std::int64_t y) {
    ParsedAction a;
    a.x = x;
    a.y = y;
    a.action = "click";
    return a;
}

ParsedAction withAction(std::string name) {
    ParsedAction a;
    a.action = std::move(name);
    return a;
}

template <class F>
ParsedAction with(ParsedAction a, F change) {
    change(a);
    return a;
}

}  // namespace

TEST(ParseTest, SplitsCaptionFromActionBlock) {
    struct Case {
        const char* name;
        std::string reply;
        StreamedVisionResult expected;
    };
    const Case cases[] = {
        {"full reply",
         "Open Settings.\n---ACTION---\nx=120\ny=45\naction=Click\nis_final_step=false",
         {"Open Settings.", with(clickAt(120, 45), [](auto& a) { a.isFinalStep = false; })}},
        {"no marker keeps the whole trimmed reply",
         "  \n Just click the blue button.\n\n",
         {"Just click the blue button.", std::nullopt}},
        {"marker inside a line",
         "Go here ---ACTION---action=click\nx=1\ny=2",
         {"Go here", clickAt(1, 2)}},
        {"a second marker is a skipped line",
         "Cap\n---ACTION---\naction=click\n---ACTION---\nx=3\ny=4",
         {"Cap", clickAt(3, 4)}},
        {"empty caption",
         "---ACTION---\naction=type\ntext=Hello World",
         {"", with(withAction("type"), [](auto& a) { a.text = "Hello World"; })}},
        {"empty block", "Caption\n---ACTION---\n  \n", {"Caption", std::nullopt}},
        {"marker is case-sensitive",
         "Cap\n---action---\naction=click",
         {"Cap\n---action---\naction=click", std::nullopt}},
        {"bare JSON object takes the JSON path",
         R"({"action":"click","x":5,"y":6,"caption":"There"})",
         {"There", with(clickAt(5, 6), [](auto&) {})}},
        {"undecodable JSON falls through to the marker search",
         "{not json\n---ACTION---\naction=key\ntext=tab",
         {"{not json", with(withAction("key"), [](auto& a) { a.text = "tab"; })}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(parser::parse(c.reply), c.expected) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

// Every rejection discards the block and writes exactly its one line; the caption survives.
TEST(ParseActionBlockTest, RejectionsWriteExactlyOneLine) {
    struct Case {
        const char* name;
        std::string block;
        std::string logLine;
    };
    const std::string p = "[Nuvrel] StreamingResponseParser: ";
    // Lines of the reply may hold private text: their rejections give only the length.
    const std::string i = "[Nuvrel][I] StreamingResponseParser: ";
    const Case cases[] = {
        {"two keys", "action=click\nx=10 y=20", i + "rejecting multi-key line: <9c>"},
        {"known key inside a value", "action=type\ntext=press x=1",
         i + "rejecting multi-key line: <14c>"},
        {"same key twice on a line", "action=click\nx=1 x=2", i + "rejecting multi-key line: <7c>"},
        {"known key after a tab", "action=type\ntext=a\tx=1",
         i + "rejecting multi-key line: <10c>"},
        {"known key after a no-break space", "action=type\ntext=a\u00A0y=1",
         i + "rejecting multi-key line: <10c>"},
        {"known key after an ideographic space", "action=type\ntext=a\u3000y=1",
         i + "rejecting multi-key line: <10c>"},
        {"words before the key", "action=click\nTarget: x=5",
         i + "rejecting line with prefix before key: <11c>"},
        {"unknown identifier key", "action=click\ncaption=Hello",
         i + "rejecting unknown key on line: <13c>"},
        {"keys are case-sensitive", "action=click\nX=5", i + "rejecting unknown key on line: <3c>"},
        {"stop_reason is not a block key", "action=click\nstop_reason=end_turn",
         i + "rejecting unknown key on line: <20c>"},
        {"letters of any script", "action=click\ngr\u00F6\u00DFe=5",
         i + "rejecting unknown key on line: <7c>"},
        {"letter with a combining accent", "action=click\ne\u0301tat_2=1",
         i + "rejecting unknown key on line: <8c>"},
        {"digits of any script", "action=click\n\u0663\u0664=1",
         i + "rejecting unknown key on line: <4c>"},
        {"empty value", "action=click\nx=", p + "rejecting empty value for key: x="},
        {"value of spaces only", "action=click\ny= \t ", p + "rejecting empty value for key: y="},
        {"duplicate key", "x=1\naction=click\nx=1", p + "rejecting duplicate key: x"},
        {"decimal x", "action=click\nx=3.5", p + "rejecting non-int x=3.5"},
        {"x with a unit", "action=click\nx=12px", p + "rejecting non-int x=12px"},
        {"two signs", "action=click\nx=+-5", p + "rejecting non-int x=+-5"},
        {"sign alone", "action=click\nx=-", p + "rejecting non-int x=-"},
        {"full-width digit", "action=click\nx=\uFF17", p + "rejecting non-int x=\uFF17"},
        {"above 64 bits", "action=click\nx=9223372036854775808",
         p + "rejecting non-int x=9223372036854775808"},
        {"bad y", "action=click\ny=ten", p + "rejecting non-int y=ten"},
        {"x is checked before y", "action=click\ny=a\nx=b", p + "rejecting non-int x=b"},
        {"bad steps", "action=click\nsteps_estimate=3 or 4",
         p + "rejecting non-int steps_estimate=3 or 4"},
        {"non-bool final step", "action=click\nis_final_step=yes",
         p + "rejecting non-bool is_final_step=yes"},
        {"three box numbers", "action=click\nbbox=10,20,30",
         p + "rejecting malformed bbox=10,20,30"},
        {"five box numbers", "action=click\nbbox=1,2,3,4,5",
         p + "rejecting malformed bbox=1,2,3,4,5"},
        {"box piece of spaces", "action=click\nbbox=10, ,20,30",
         p + "rejecting malformed bbox=10, ,20,30"},
        {"decimal box", "action=click\nbbox=1,2,3,4.5", p + "rejecting malformed bbox=1,2,3,4.5"},
        {"the first bad line decides", "action=click\nx=\nfoo=1",
         p + "rejecting empty value for key: x="},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(parser::parseActionBlock(c.block), std::nullopt) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine}) << c.name;

        log.clear();
        const auto whole = parser::parse("Caption stays.\n---ACTION---\n" + c.block);
        EXPECT_EQ(whole, (StreamedVisionResult{"Caption stays.", std::nullopt})) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name;
    }
}

TEST(ParseActionBlockTest, AcceptsValidBlocks) {
    struct Case {
        const char* name;
        std::string block;
        std::optional<ParsedAction> expected;
    };
    const Case cases[] = {
        {"prose without = is skipped", "Target is the button\naction=click\nx=1\ny=2",
         clickAt(1, 2)},
        {"space before = is prose", "a b=c\naction=click\nx=1\ny=2", clickAt(1, 2)},
        {"line starting with = is skipped", "=5\naction=click\nx=1\ny=2", clickAt(1, 2)},
        {"punctuation before = is prose", "Note: a=b\nso-called=x\n\U0001F600=1\naction=click",
         withAction("click")},
        {"x inside bbox is no key", "action=click\nbbox=1,2,3,4",
         with(withAction("click"),
              [](auto& a) {
                  a.bbox = BBox{1, 2, 3, 4};
              })},
        {"plus sign and surrounding spaces", "action=click\nx=+7\ny= 7 ", clickAt(7, 7)},
        {"64-bit extremes", "action=click\nx=-9223372036854775808\ny=9223372036854775807",
         clickAt(INT64_MIN, INT64_MAX)},
        {"upper-case boolean", "action=click\nis_final_step=TRUE", withAction("click")},
        {"false", "action=click\nis_final_step=False",
         with(withAction("click"), [](auto& a) { a.isFinalStep = false; })},
        {"box with spaces", "action=click\nbbox=10, 20 ,30,40",
         with(withAction("click"),
              [](auto& a) {
                  a.bbox = BBox{10, 20, 30, 40};
              })},
        {"box with an empty piece", "action=click\nbbox=10,,20,30,40,",
         with(withAction("click"),
              [](auto& a) {
                  a.bbox = BBox{10, 20, 30, 40};
              })},
        {"box as written, not reordered", "action=click\nbbox=40,30,-20,10",
         with(withAction("click"),
              [](auto& a) {
                  a.bbox = BBox{40, 30, -20, 10};
              })},
        {"lower-cases action and direction, keeps text",
         "action=SCROLL\nscroll_direction=DOWN\ntext=Hello World",
         with(withAction("scroll"),
              [](auto& a) {
                  a.scrollDirection = "down";
                  a.text = "Hello World";
              })},
        {"unicode lower-casing", "action=\u00C9CRIRE", withAction("\u00E9crire")},
        {"value keeps inner =", "action=type\ntext=a=b",
         with(withAction("type"), [](auto& a) { a.text = "a=b"; })},
        {"steps", "action=click\nsteps_estimate=-4",
         with(withAction("click"), [](auto& a) { a.stepsEstimate = -4; })},
        {"any line separator", "x=1\r\ny=2\u2028action=click\u0085is_final_step=false\u2029\v\f",
         with(clickAt(1, 2), [](auto& a) { a.isFinalStep = false; })},
        {"unicode spaces trimmed", "\u00A0action=click\u3000\n\tx=\u2003 5\u00A0\ny=6",
         clickAt(5, 6)},
        {"no action, no line", "x=1\ny=2", std::nullopt},
        {"nothing", " \n\t\n", std::nullopt},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(parser::parseActionBlock(c.block), c.expected) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

TEST(ParseActionBlockTest, IllFormedUTF8IsReadAsReplacementCharacters) {
    LogCapture log;
    const auto action = parser::parseActionBlock(
        "action=type\ntext=a\xC0\xAF"
        "b");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text, "a\uFFFD\uFFFDb");
    // A stray byte before the key is not white space: the key is not a hit.
    EXPECT_EQ(parser::parseActionBlock("action=type\ntext=a\xFFx=1")->text, "a\uFFFDx=1");
}
