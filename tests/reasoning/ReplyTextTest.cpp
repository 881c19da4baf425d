#include <gtest/gtest.h>

#include "reasoning/ReplyText.h"

using namespace nuvrel;

TEST(ReplyTextTest, RepairsIllFormedUTF8PerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::string r = "\uFFFD";
    const Case cases[] = {
        {"well-formed is unchanged", "a\u00E9\u20AC\U0001F600", "a\u00E9\u20AC\U0001F600"},
        {"overlong two-byte", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80x", r + r + r + "x"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated at the end", "ab\xE2\x82", "ab" + r},
        {"truncated before ASCII",
         "\xF0\x9F\x98"
         "a",
         r + "a"},
        {"stray continuation", "\x80\xBF", r + r},
        {"invalid lead",
         "\xFF\xFE"
         "c",
         r + r + "c"},
    };
    for (const auto& c : cases) EXPECT_EQ(replytext::repairedUTF8(c.in), c.out) << c.name;
}

TEST(ReplyTextTest, SplitsLinesAtEveryLineSeparator) {
    const std::vector<std::string_view> expected = {"a", "b", "", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(replytext::splitLines("a\nb\r\nc\u0085d\u2028e\u2029f\vg\fh"), expected);
    EXPECT_EQ(replytext::splitLines(""), std::vector<std::string_view>{""});
}

TEST(ReplyTextTest, CountsUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"ascii", "abc", 3},
        {"CR LF is one", "a\r\nb", 3},
        {"combining accent", "e\u0301e\u0301", 2},
        {"family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"flag", "\U0001F1E9\U0001F1EA", 1},
        {"skin tone", "\U0001F44D\U0001F3FD!", 2},
        {"hangul jamo", "\u1100\u1161\u11A8", 1},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        const auto bounds = replytext::graphemeBoundaries(c.text);
        EXPECT_EQ(bounds.size() - 1, c.count) << c.name;
        EXPECT_EQ(bounds.front(), 0u) << c.name;
        EXPECT_EQ(bounds.back(), c.text.size()) << c.name;
    }
}
