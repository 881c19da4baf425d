#include <gtest/gtest.h>

#include "reasoning/MatchText.h"

using namespace nuvrel;

TEST(MatchTextTest, LocaleAwareCaseInsensitiveContainment) {
    struct Case {
        std::string haystack;
        std::string needle;
        std::string locale;
        bool contains;
    };
    for (const auto& c : std::vector<Case>{
             {"Save As\u2026", "save", "en_US", true},
             {"Save", "save as", "en_US", false},
             {"STRASSE", "stra\u00dfe", "de_DE", true},
             {"Cafe\u0301 Menu", "CAF\u00c9", "en_US", true},  // combining vs precomposed
             {"D\u0130KKAT", "dikkat", "tr_TR", true},
             {"D\u0130KKAT", "dikkat", "en_US", false},
             {"KAYIT", "kay\u0131t", "tr_TR", true},
             {"KAYIT", "kay\u0131t", "en_US", false},
             {"anything", "", "en_US", false},
         }) {
        EXPECT_EQ(matchtext::containsIgnoringCase(c.haystack, c.needle, c.locale), c.contains)
            << c.haystack << " / " << c.needle << " / " << c.locale;
    }
}

TEST(MatchTextTest, TrimmingAndCounting) {
    EXPECT_EQ(matchtext::trimWhitespace("\u00a0 hi \r\n\u2028"), "hi");
    EXPECT_EQ(matchtext::trimPunctuation("\u00bf\u00a1hey!?\u2026"), "hey");
    EXPECT_EQ(matchtext::trimPunctuation("!!!"), "");
    EXPECT_EQ(matchtext::characterCount("e\u0301t\u00e9"), 3u);
    EXPECT_EQ(matchtext::characterCount("a\r\nb"), 3u);
    EXPECT_EQ(matchtext::characterCount("\U0001F44D\U0001F3FD"), 1u);
    EXPECT_EQ(matchtext::lowercased("\u00c4RGER Save"), "\u00e4rger save");
}
