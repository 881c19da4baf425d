#include <gtest/gtest.h>

#include "core/Log.h"
#include "reasoning/VisionResponse.h"

using namespace nuvrel;

namespace {

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// Frame (100, 50, 1440.7, 900) sent as 1280 x 800 pixels.
const VisionMeta kMeta{{100, 50, 1440.7, 900}, 1280, 800};

}  // namespace

TEST(TruncateCaptionTest, KeepsThreeSentencesAndTwoHundredFiftyCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"point inside a number", "Version 3.5 is out. Open it. Click Update. Done.",
         "Version 3.5 is out. Open it. Click Update."},
        {"ellipsis is three ends", "Wait... then click", "Wait..."},
        {"! and ? count", "Really?! Yes. No.", "Really?! Yes."},
        {"point after a final digit counts", "Step 1. Step 2. Step 3. Step 4.",
         "Step 1. Step 2. Step 3."},
        {"point before a first digit counts", ".5 a. b. c.", ".5 a. b."},
        {"numbers of other scripts", "Price \u0663.\u0665 now. Go. Do. More.",
         "Price \u0663.\u0665 now. Go. Do."},
        {"bold markers and white space removed", "  **Click** the **Save** button\n",
         "Click the Save button"},
        {"odd asterisks", "a***b", "a*b"},
        {"short text unchanged", "Right here", "Right here"},
        {"250 characters unchanged", repeat("a", 250), repeat("a", 250)},
        {"251 characters cut", repeat("a", 251), repeat("a", 247) + "..."},
        {"300 characters cut", repeat("b", 300), repeat("b", 247) + "..."},
        {"cut counts combining accents with their letter", repeat("e\u0301", 260),
         repeat("e\u0301", 247) + "..."},
        {"cut never splits an emoji", repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 251),
         repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 247) + "..."},
        {"250 emoji unchanged", repeat("\U0001F1E9\U0001F1EA", 250),
         repeat("\U0001F1E9\U0001F1EA", 250)},
        {"empty", " \n ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VisionResponse::truncateCaption(c.in), c.out) << c.name;
}

TEST(ConvertToScreenPointTest, MapsProportionallyAndClamps) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> px, py;
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {"centre", 640, 400, Point{820, 500}},
        {"clamped to the edges", -5, 900, Point{100, 950}},
        {"far outside", INT64_MIN, INT64_MAX, Point{100, 950}},
        {"no x", std::nullopt, 10, std::nullopt},
        {"no y", 10, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisionResponse::convertToScreenPoint(c.px, c.py, kMeta), c.expected) << c.name;
    }
    EXPECT_EQ(VisionResponse::convertToScreenPoint(1, 1, VisionMeta{{0, 0, 100, 100}, 0, 10}),
              std::nullopt);
    EXPECT_EQ(VisionResponse::convertToScreenPoint(1, 1, VisionMeta{{0, 0, 100, 100}, 10, -1}),
              std::nullopt);
}

TEST(CuActionTest, NeedsItsPointOrText) {
    const Point p{1, 2};
    struct Case {
        const char* name;
        std::string action;
        std::optional<Point> point;
        std::optional<std::string> text, direction;
        std::optional<CUAction> expected;
    };
    const Case cases[] = {
        {"click", "click", p, {}, {}, cu::Click{p}},
        {"left_click", "left_click", p, {}, {}, cu::Click{p}},
        {"double", "double_click", p, {}, {}, cu::DoubleClick{p}},
        {"right", "right_click", p, {}, {}, cu::RightClick{p}},
        {"click without point", "click", std::nullopt, {}, {}, std::nullopt},
        {"type", "type", std::nullopt, "hi", {}, cu::Type{"hi"}},
        {"type without text", "type", p, std::nullopt, {}, std::nullopt},
        {"key", "key", std::nullopt, "cmd+s", {}, cu::Key{"cmd+s"}},
        {"scroll up", "scroll", p, {}, "up", cu::Scroll{p, 3}},
        {"scroll down", "scroll", p, {}, "down", cu::Scroll{p, -3}},
        {"scroll without direction", "scroll", p, {}, std::nullopt, cu::Scroll{p, -3}},
        {"scroll without point", "scroll", std::nullopt, {}, "up", std::nullopt},
        {"none", "none", p, "x", {}, std::nullopt},
        {"unknown", "hover", p, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisionResponse::cuAction(c.action, c.point, c.text, c.direction), c.expected)
            << c.name;
    }
}

TEST(ComputerUseResultTest, AssemblesTheReply) {
    struct Case {
        const char* name;
        std::string reply;
        ComputerUseResult expected;
        std::string logLine;
    };
    const Case cases[] = {
        {"click, not final",
         "Open **Settings**.\n---ACTION---\nx=640\ny=400\naction=Click\nis_final_step=false",
         {Point{820, 500}, "Open Settings.", cu::Click{{820, 500}}, std::nullopt, false,
          std::nullopt},
         "[Nuvrel] Vision streaming: action=click \u2192 screen (820, 500)"},
        {"no marker",
         "Just look at the toolbar.",
         {std::nullopt, "Just look at the toolbar.", std::nullopt, "end_turn", true, std::nullopt},
         "[Nuvrel][I] Vision streaming: guidance=<25c>"},
        {"empty caption with a key action",
         "---ACTION---\naction=key\ntext=cmd+shift+t",
         {std::nullopt, "Pressing Super+Shift+T...", cu::Key{"cmd+shift+t"}, std::nullopt, true,
          std::nullopt},
         "[Nuvrel][I] Vision streaming: guidance=<25c>"},
        {"empty caption without action",
         "  \n",
         {std::nullopt, "Right here!", std::nullopt, "end_turn", true, std::nullopt},
         "[Nuvrel][I] Vision streaming: guidance=<11c>"},
        {"scroll direction DOWN",
         "Scroll.\n---ACTION---\naction=scroll\nscroll_direction=DOWN\nx=0\ny=0",
         {Point{100, 50}, "Scroll.", cu::Scroll{{100, 50}, -3}, std::nullopt, true, std::nullopt},
         "[Nuvrel] Vision streaming: action=scroll \u2192 screen (100, 50)"},
        {"box mapped, swapped corners kept",
         "Here.\n---ACTION---\naction=click\nx=640\ny=400\nbbox=1280,800,640,400",
         {Point{820, 500}, "Here.", cu::Click{{820, 500}}, std::nullopt, true,
          Rect{1540, 950, -720, -450}},
         "[Nuvrel] Vision streaming: action=click \u2192 screen (820, 500)"},
        {"unknown action keeps its flags",
         "Hover.\n---ACTION---\naction=hover\nx=0\ny=800\nis_final_step=false",
         {Point{100, 950}, "Hover.", std::nullopt, std::nullopt, false, std::nullopt},
         "[Nuvrel] Vision streaming: action=hover \u2192 screen (100, 950)"},
        {"JSON none with x",
         R"({"action":"none","x":0,"y":0,"caption":"Look"})",
         {Point{100, 50}, "Look", std::nullopt, std::nullopt, true, std::nullopt},
         "[Nuvrel] Vision streaming: action=none \u2192 screen (100, 50)"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(VisionResponse::computerUseResult(c.reply, kMeta), c.expected) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine}) << c.name;
    }
}

TEST(ComputerUseResultTest, RejectedBlockKeepsTheCaption) {
    LogCapture log;
    const auto result = VisionResponse::computerUseResult(
        "Click Save.\n---ACTION---\naction=click\nx=10 y=20", kMeta);
    EXPECT_EQ(result, (ComputerUseResult{std::nullopt, "Click Save.", std::nullopt, "end_turn",
                                         true, std::nullopt}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[Nuvrel][I] StreamingResponseParser: rejecting multi-key line: <9c>",
                  "[Nuvrel][I] Vision streaming: guidance=<11c>"}));
}
