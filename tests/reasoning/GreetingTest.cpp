#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "reasoning/ReasoningRouter.h"

using namespace nuvrel;

namespace {

const ReasoningRouter::GreetingPattern* patternFor(const std::string& utterance) {
    for (const auto& p : ReasoningRouter::greetingPatterns()) {
        if (p.utterance == utterance) return &p;
    }
    return nullptr;
}

}  // namespace

TEST(GreetingTest, EveryEntryIsRecognisedAndAnsweredFromItsOwnReplies) {
    std::set<std::string> utterances;
    for (const auto& p : ReasoningRouter::greetingPatterns()) {
        SCOPED_TRACE(p.utterance);
        EXPECT_TRUE(utterances.insert(p.utterance).second) << "listed twice";
        ASSERT_FALSE(p.replies.empty());
        for (const auto& r : p.replies) EXPECT_FALSE(r.empty());
        // Said alone, loudly, with punctuation and spaces around it.
        for (std::string said : {p.utterance, "  " + p.utterance + "!!", p.utterance + "?\n"}) {
            for (auto& ch : said)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            const auto reply = ReasoningRouter::matchGreeting(said);
            ASSERT_TRUE(reply) << said;
            EXPECT_NE(std::find(p.replies.begin(), p.replies.end(), *reply), p.replies.end())
                << said << " -> " << *reply;
        }
    }
    EXPECT_FALSE(utterances.empty());
}

TEST(GreetingTest, MatchTable) {
    struct Case {
        std::string text;
        std::optional<std::string> utterance;  // absent: not a greeting
    };
    const std::vector<Case> cases = {
        {"Hey Nuvrel!", "hey"},
        {"  HELLO.\n", "hello"},
        {"nuv rel, hi", std::nullopt},  // the comma stays between the words
        {"nuv rel hi", "hi"},
        {"What's up?", "what's up"},
        {"What\u2019s up?", std::nullopt},  // only the plain apostrophe is in the table
        {"\u00bfhowdy?", "howdy"},
        {"thank you!!", "thank you"},
        {"thank you so much", std::nullopt},
        {"hi, can you help me find the save button", std::nullopt},
        {"hey nuvrel open settings", std::nullopt},
        {"?! ...", std::nullopt},
        {"nuvrel", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto reply = ReasoningRouter::matchGreeting(c.text);
        ASSERT_EQ(reply.has_value(), c.utterance.has_value());
        if (!reply) continue;
        const auto* pattern = patternFor(*c.utterance);
        ASSERT_NE(pattern, nullptr);
        EXPECT_NE(std::find(pattern->replies.begin(), pattern->replies.end(), *reply),
                  pattern->replies.end());
    }
}

TEST(GreetingTest, RepliesAreChosenFromTheWholeList) {
    EXPECT_EQ(ReasoningRouter::matchGreeting("howdy"), "Howdy! What can I spot for you?");
    std::set<std::string> seen;
    for (int i = 0; i < 200 && seen.size() < 2; ++i)
        seen.insert(*ReasoningRouter::matchGreeting("hey"));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(GreetingTest, TheReplyIsTheOneThePickNames) {
    const auto* pattern = patternFor("hey");
    ASSERT_NE(pattern, nullptr);
    std::vector<std::size_t> counts;
    const ReasoningRouter::PickIndex last = [&counts](std::size_t count) {
        counts.push_back(count);
        return count - 1;
    };
    EXPECT_EQ(ReasoningRouter::matchGreeting("Hey!", last), pattern->replies.back());
    EXPECT_EQ(counts, std::vector<std::size_t>{pattern->replies.size()});
    // Not a greeting: nothing is drawn.
    EXPECT_EQ(ReasoningRouter::matchGreeting("open settings", last), std::nullopt);
    EXPECT_EQ(counts.size(), 1u);
}

TEST(GreetingTest, SeededPicksRepeatAndStayInRange) {
    auto first = ReasoningRouter::seededPick(7);
    auto second = ReasoningRouter::seededPick(7);
    std::set<std::size_t> seen;
    for (int i = 0; i < 50; ++i) {
        const std::size_t a = first(3);
        EXPECT_EQ(a, second(3));
        EXPECT_LT(a, 3u);
        seen.insert(a);
    }
    EXPECT_EQ(seen.size(), 3u);
}
