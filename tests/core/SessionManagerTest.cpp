#include <gtest/gtest.h>

#include <thread>

#include "core/runtime/Clock.h"
#include "core/session/SessionManager.h"

using namespace nuvrel;

namespace {

struct SessionFixture : ::testing::Test {
    ManualClock clock;
    SessionManager session{clock};

    ResolvedHighlight answer(const std::string& caption, bool finalStep = true,
                             std::optional<std::int64_t> step = std::nullopt) {
        ResolvedHighlight h;
        h.caption = caption;
        h.confidence = 0.9;
        h.tier = Tier::vision;
        h.isFinalStep = finalStep;
        h.currentStep = step;
        return h;
    }
};

}  // namespace

TEST_F(SessionFixture, MemoryExpiresAfterInactivityLimits) {
    struct Case {
        bool inWorkflow;
        double gap;
        std::size_t entriesAfter;
    };
    // The new question is always one entry; survivors add the earlier question.
    const Case cases[] = {
        {false, 119, 2}, {false, 120, 2}, {false, 121, 1}, {true, 299, 2}, {true, 301, 1}};
    for (const auto& c : cases) {
        SessionManager s(clock);
        s.addUserMessage("first");
        s.setInWorkflow(c.inWorkflow);
        s.setActiveWorkflow(WorkflowLog{"goal", {}});
        clock.advance(fromSeconds(c.gap));
        s.addUserMessage("second");
        EXPECT_EQ(s.entries().size(), c.entriesAfter) << c.gap << (c.inWorkflow ? " workflow" : "");
        EXPECT_EQ(s.activeWorkflow().has_value(), c.entriesAfter == 2) << c.gap;
        // The workflow flag itself survives a reset.
        EXPECT_EQ(s.isInWorkflow(), c.inWorkflow);
    }
}

TEST_F(SessionFixture, OnlyQuestionSideOperationsReset) {
    session.addUserMessage("q");
    clock.advance(fromSeconds(500));
    session.addAssistantMessage("Couldn't find that element");
    session.recordFeedback("bad");
    EXPECT_EQ(session.entries().size(), 2u);  // assistant side never resets
    clock.advance(fromSeconds(121));
    EXPECT_TRUE(session.currentHistory().empty());
}

TEST_F(SessionFixture, HistoryKeepsTheLastSixInOrder) {
    for (int i = 1; i <= 9; ++i) session.addUserMessage("q" + std::to_string(i));
    auto history = session.currentHistory();
    ASSERT_EQ(history.size(), 6u);
    EXPECT_EQ(history.front().content, "q4");
    EXPECT_EQ(history.back().content, "q9");

    SessionManager two(clock);
    two.addUserMessage("a");
    two.addAssistantMessage("b");
    EXPECT_EQ(two.currentHistory().size(), 2u);
}

TEST_F(SessionFixture, EntriesRenderAsPromptMessages) {
    session.addUserMessage("where is save");
    session.addAssistantResponse(answer("Click Save"));
    session.recordFeedback("good");
    session.addAssistantResponse(answer("Open the menu", false, 2));
    session.addAssistantMessage("Couldn't find that element");
    auto history = session.currentHistory();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0].role, "user");
    EXPECT_EQ(history[0].content, "where is save");
    EXPECT_EQ(history[1].content, "Click Save, tier 3, good");
    EXPECT_EQ(history[2].content, "Step 2: Open the menu, tier 3");
    EXPECT_EQ(history[3].content, "Couldn't find that element");
    EXPECT_TRUE(session.isInWorkflow());  // the last answer was not a final step

    SessionEntry empty{"assistant", {}, {}, {}, {}, {}, clock.now()};
    EXPECT_EQ(empty.asSessionMessage().content, "no result");
    SessionEntry noQuery{"user", {}, {}, {}, {}, {}, clock.now()};
    EXPECT_EQ(noQuery.asSessionMessage().content, "");
}

TEST_F(SessionFixture, FeedbackMarksOnlyTheLatestAnswerAndReplaces) {
    session.recordFeedback("bad");  // nothing to mark
    session.addUserMessage("q");
    EXPECT_FALSE(session.entries()[0].feedback);

    session.addAssistantResponse(answer("one"));
    session.addAssistantResponse(answer("two"));
    session.addUserMessage("again");
    session.recordFeedback("implicit_bad");
    session.recordFeedback("bad");
    auto entries = session.entries();
    EXPECT_FALSE(entries[1].feedback);
    EXPECT_EQ(entries[2].feedback, "bad");
    EXPECT_FALSE(entries[3].feedback);
}

TEST_F(SessionFixture, WorkflowStepsNumberAndCloseThePreviousStep) {
    session.addWorkflowStep("ignored");  // no active workflow
    EXPECT_FALSE(session.activeWorkflow());

    session.setActiveWorkflow(WorkflowLog{"export a PDF", {}});
    session.addWorkflowStep("Click File");
    session.addWorkflowStep("Click Export");
    auto log = session.activeWorkflow();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->formatted(),
              "Goal: \"export a PDF\"\nStep 1: Click File -> done\nStep 2: Click Export");

    WorkflowLog closed{"g", {{1, "a", "failed"}}};
    session.setActiveWorkflow(closed);
    session.addWorkflowStep("b");
    EXPECT_EQ(session.activeWorkflow()->formatted(), "Goal: \"g\"\nStep 1: a -> failed\nStep 2: b");
}

TEST_F(SessionFixture, ConcurrentWritersKeepEveryEntry) {
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) session.addAssistantMessage("w");
    });
    for (int i = 0; i < 500; ++i) {
        session.recordFeedback("good");
        session.addAssistantMessage("m");
    }
    worker.join();
    EXPECT_EQ(session.entries().size(), 1000u);
}
