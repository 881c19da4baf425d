// The Unicode text operations, table by table. Ill-formed UTF-8 appears wherever an operation
// reads text from outside (model replies, screen values, transcripts, files).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/Case.h"
#include "core/text/Characters.h"
#include "core/text/Graphemes.h"
#include "core/text/Trim.h"
#include "core/text/Utf8.h"
#include "core/text/Words.h"

namespace nuvrel {
namespace {

const std::string kFFFD = "\uFFFD";

TEST(TextUtf8, ChecksAndRepairsPerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string in;
        std::string repaired;
    };
    const std::string r = kFFFD;
    const Case cases[] = {
        {"well-formed is unchanged", "a\u00E9\u20AC\U0001F600", "a\u00E9\u20AC\U0001F600"},
        {"empty", "", ""},
        {"overlong two-byte", "\xC0\xAF", r + r},
        {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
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
    for (const auto& c : cases) {
        EXPECT_EQ(text::repairedUtf8(c.in), c.repaired) << c.name;
        EXPECT_EQ(text::isValidUtf8(c.in), c.in == c.repaired) << c.name;
    }
}

TEST(TextUtf8, DecodesForwardAndBackward) {
    const std::string s = "a\u00E9\xE2\x82\U0001F600";  // a, é, a truncated €, 😀
    std::size_t at = 0;
    std::vector<char32_t> forward;
    while (at < s.size()) forward.push_back(text::nextCodePoint(s, at));
    EXPECT_EQ(forward, (std::vector<char32_t>{U'a', 0xE9, 0xFFFD, 0x1F600}));

    std::size_t start = 0;
    EXPECT_EQ(text::codePointBefore(s, s.size(), &start), 0x1F600u);
    EXPECT_EQ(start, s.size() - 4);
    // The truncated sequence before the emoji is one maximal subpart: one U+FFFD.
    EXPECT_EQ(text::codePointBefore(s, start, &start), 0xFFFDu);
    EXPECT_EQ(start, 3u);
    // A stray continuation byte stands alone.
    EXPECT_EQ(text::codePointBefore("a", 2, &start), 0xFFFDu);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(text::codePointBefore(s, 3, &start), 0xE9u);
    EXPECT_EQ(start, 1u);
}

TEST(TextUtf8, ConvertsToAndFromUtf16) {
    EXPECT_EQ(text::toUtf16("a\U0001F600\u00E9"), u"a\U0001F600\u00E9");
    EXPECT_EQ(text::toUtf16("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(text::toUtf8(u"a\U0001F600\u00E9"), "a\U0001F600\u00E9");
    EXPECT_EQ(text::codePoints(u"a\U0001F600\u00E9"), (std::u32string{U'a', 0x1F600, 0xE9}));
    EXPECT_EQ(text::codePoints(std::u16string(1, char16_t(0xD800))), std::u32string(1, 0xFFFD));
}

TEST(TextTrim, EachTrimRemovesItsOwnKindAtBothEndsOnly) {
    enum Kind { whitespace, spaces, punctuation };
    struct Case {
        Kind kind;
        std::string in, out;
    };
    const Case cases[] = {
        {whitespace, "", ""},
        {whitespace, " \t\r\n ", ""},
        {whitespace, " Open the settings\n", "Open the settings"},
        {whitespace, "\u00A0 hi \r\n\u2028", "hi"},
        {whitespace, "\u00A0\u3000Hallo  Welt\u2028\u2003", "Hallo  Welt"},
        {whitespace, "\u00E9t\u00E9 ", "\u00E9t\u00E9"},         // multibyte letters stay whole
        {whitespace, "\xFF x \xFE", "\xFF x \xFE"},              // ill-formed bytes are kept
        {whitespace, "x \xC2\x85\x80", "x \xC2\x85\x80"},        // NEL followed by a stray byte
        {whitespace, "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // an overlong space is no space
        {whitespace, "a\u0085", "a"},
        {spaces, " \tkey: value \t", "key: value"},
        {spaces, "\nvalue\u2028", "\nvalue\u2028"},
        {spaces, "\u3000value\u00A0", "value"},
        {punctuation, "\u00BF\u00A1hey!?\u2026", "hey"},
        {punctuation, "!!!", ""},
        {punctuation, "\"Save\" ", "Save\" "},
    };
    for (const auto& c : cases) {
        const std::string_view out = c.kind == whitespace ? text::trimmed(c.in)
                                     : c.kind == spaces   ? text::trimmedSpaces(c.in)
                                                          : text::trimmedPunctuation(c.in);
        EXPECT_EQ(out, c.out) << c.kind << " / " << c.in;
    }
}

TEST(TextWords, SplitsLinesAndWords) {
    const std::vector<std::string_view> lines = {"a", "b", "", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(text::splitLines("a\nb\r\nc\u0085d\u2028e\u2029f\vg\fh"), lines);
    EXPECT_EQ(text::splitLines(""), std::vector<std::string_view>{""});

    EXPECT_EQ(text::words("\u00D6ffne Datei-Men\u00FC (2)"),
              (std::vector<std::string>{"\u00F6ffne", "datei", "men\u00FC", "2"}));
    // A combining accent belongs to its word.
    EXPECT_EQ(text::words("cafe\u0301 bar"), (std::vector<std::string>{"cafe\u0301", "bar"}));
    EXPECT_EQ(text::words("--"), std::vector<std::string>{});
    EXPECT_EQ(text::joinWords({"save", "as"}), "save as");

    std::string buffer, joined;
    std::vector<std::string_view> views;
    text::words("Export AS PDF", buffer, views);
    text::joinWords(views, joined);
    EXPECT_EQ(joined, "export as pdf");
}

TEST(TextCharacters, ClassesAndAllNumbers) {
    EXPECT_TRUE(text::isLetterOrNumber(U'\u00E9'));
    EXPECT_FALSE(text::isLetterOrNumber(0x0301));  // a mark is no letter ...
    EXPECT_TRUE(text::isWordCharacter(0x0301));    // ... but stays in its word
    EXPECT_FALSE(text::isWordCharacter(text::kReplacementCharacter));
    EXPECT_TRUE(text::isAllNumbers("42\u00BD\u0663"));
    EXPECT_FALSE(text::isAllNumbers(""));
    EXPECT_FALSE(text::isAllNumbers("4\xFF"));
}

TEST(TextGraphemes, CountsUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"ascii", "abc", 3},
        {"CR LF is one", "a\r\nb", 3},
        {"lone CR", "a\rb\r", 4},
        {"combining accent", "e\u0301e\u0301", 2},
        {"precomposed and combining", "e\u0301t\u00E9", 3},
        {"family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"flag", "\U0001F1E9\U0001F1EA", 1},
        {"skin tone", "\U0001F44D\U0001F3FD!", 2},
        {"hangul jamo", "\u1100\u1161\u11A8", 1},
        {"ill-formed bytes count one each", "a\xFF\xFE\u00E9", 4},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        const auto bounds = text::graphemeBoundaries(c.text);
        EXPECT_EQ(bounds.size() - 1, c.count) << c.name;
        EXPECT_EQ(bounds.front(), 0u) << c.name;
        EXPECT_EQ(bounds.back(), c.text.size()) << c.name;
        EXPECT_EQ(text::characterCount(c.text), c.count) << c.name;
        const std::u16string utf16 = text::toUtf16(c.text);
        const auto units = text::graphemeBoundaries(utf16);
        EXPECT_EQ(units.size() - 1, c.count) << c.name;
        EXPECT_EQ(units.back(), utf16.size()) << c.name;
    }
}

TEST(TextGraphemes, PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string prefix;
        bool truncated;
    };
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const Case cases[] = {
        {"hello", 5, "hello", false},
        {"hello", 3, "hel", true},
        {"hello", 0, "", true},
        {"", 0, "", false},
        {"e\u0301e\u0301", 1, "e\u0301", true},
        {"e\u0301e\u0301", 2, "e\u0301e\u0301", false},
        {family + "x", 1, family, true},
        {family, 3, family, false},  // fewer characters than bytes
        {"a\r\nb", 2, "a\r\n", true},
    };
    for (const auto& c : cases) {
        const auto prefix = text::characterPrefix(c.text, c.count);
        EXPECT_EQ(prefix.text, c.prefix) << c.text << " / " << c.count;
        EXPECT_EQ(prefix.truncated, c.truncated) << c.text << " / " << c.count;
    }
}

TEST(TextCase, LowerCasesIndependentOfLocale) {
    EXPECT_EQ(text::lowercased("\u00C4RGER Save"), "\u00E4rger save");
    EXPECT_EQ(text::lowercased("ISTANBUL"), "istanbul");
    EXPECT_EQ(text::lowercased("CTRL+Shift"), "ctrl+shift");
    std::string reused = "left over";
    text::lowercaseInto("\u0130", reused);
    EXPECT_EQ(reused, "i\u0307");
}

TEST(TextCase, ContainsIgnoringCaseInEachMode) {
    using text::Caseless;
    struct Case {
        std::string haystack;
        std::string needle;
        Caseless mode;
        std::string locale;
        bool contains;
    };
    const Case cases[] = {
        {"Save As\u2026", "save", Caseless::canonicalInLocale, "en_US", true},
        {"Save", "save as", Caseless::canonicalInLocale, "en_US", false},
        {"STRASSE", "stra\u00DFe", Caseless::canonicalInLocale, "de_DE", true},
        {"Cafe\u0301 Menu", "CAF\u00C9", Caseless::canonicalInLocale, "en_US", true},
        {"D\u0130KKAT", "dikkat", Caseless::canonicalInLocale, "tr_TR", true},
        {"D\u0130KKAT", "dikkat", Caseless::canonicalInLocale, "en_US", false},
        {"KAYIT", "kay\u0131t", Caseless::canonicalInLocale, "tr_TR", true},
        {"KAYIT", "kay\u0131t", Caseless::canonicalInLocale, "en_US", false},
        {"anything", "", Caseless::canonicalInLocale, "en_US", false},
        {"Web ADDRESS and search bar", "address", Caseless::folded, "", true},
        {"STRASSE", "stra\u00DFe", Caseless::folded, "", true},
        // Folding alone compares code points as written: combining and precomposed differ.
        {"Cafe\u0301", "CAF\u00C9", Caseless::folded, "", false},
        {"Location", "address", Caseless::folded, "", false},
        {"anything", "", Caseless::folded, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::containsIgnoringCase(c.haystack, c.needle, c.mode, c.locale), c.contains)
            << c.haystack << " / " << c.needle << " / " << c.locale;
    }
}

}  // namespace
}  // namespace nuvrel
