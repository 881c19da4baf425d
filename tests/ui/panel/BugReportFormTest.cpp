// The bug report: which texts can be sent, the counter, and the send with its timed close.
#include <gtest/gtest.h>

#include "core/runtime/ManualMainQueue.h"
#include "ui/panel/BugReportForm.h"
#include "ui/panel/PanelFakes.h"

namespace nuvrel {
namespace {

class BugReportFormTest : public ::testing::Test {
  protected:
    std::shared_ptr<BugReportForm> make(bool stores) {
        reports->stores = stores;
        return BugReportForm::create(queue, reports);
    }
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::shared_ptr<test::FakeBugReports> reports = std::make_shared<test::FakeBugReports>();
};

TEST_F(BugReportFormTest, WhichTextsCanBeSent) {
    auto form = make(true);
    struct Case {
        std::string text;
        bool canSubmit;
        bool overLimit;
        std::string counter;
    } cases[] = {
        {"", false, false, "0/2000"},
        {" \n\t \n", false, false, "5/2000"},
        {std::string(2000, 'x'), true, false, "2000/2000"},
        {std::string(2001, 'x'), false, true, "2001/2000"},
        // Untrimmed over the limit: red counter, yet the trimmed text may still go.
        {" " + std::string(2000, 'x'), true, true, "2001/2000"},
        {std::string(1999, 'x') + "é", true, false, "2000/2000"},  // characters, not bytes
    };
    for (const auto& c : cases) {
        form->setText(c.text);
        EXPECT_EQ(form->canSubmitBug(), c.canSubmit) << c.counter;
        EXPECT_EQ(form->isOverLimit(), c.overLimit) << c.counter;
        EXPECT_EQ(form->counterText(), c.counter);
    }
}

TEST_F(BugReportFormTest, SuccessShowsSentThenClosesAfterOneAndAHalfSeconds) {
    auto form = make(true);
    form->toggle();
    form->setText("  the panel froze\n");
    form->submitBugReport();
    EXPECT_EQ(form->status(), BugReportStatus::sending);
    EXPECT_FALSE(form->canSubmitBug());  // no second press while sending
    ASSERT_TRUE(queue.runUntil([&] { return form->status() != BugReportStatus::sending; }));
    EXPECT_EQ(form->status(), BugReportStatus::sent);
    ASSERT_EQ(reports->sent(), std::vector<std::string>{"the panel froze"});
    EXPECT_EQ(form->text(), "");
    EXPECT_TRUE(form->showBugReport());
    queue.advanceSeconds(1.49);
    EXPECT_TRUE(form->showBugReport());
    EXPECT_EQ(form->status(), BugReportStatus::sent);
    queue.advanceSeconds(0.01);
    EXPECT_FALSE(form->showBugReport());
    EXPECT_EQ(form->status(), BugReportStatus::idle);
}

TEST_F(BugReportFormTest, FailureKeepsTextAndFormAndAllowsAnotherTry) {
    auto form = make(false);
    form->toggle();
    form->setText("crash");
    form->submitBugReport();
    ASSERT_TRUE(queue.runUntil([&] { return form->status() == BugReportStatus::failed; }));
    EXPECT_EQ(form->text(), "crash");
    EXPECT_TRUE(form->canSubmitBug());
    queue.advanceSeconds(5);
    EXPECT_TRUE(form->showBugReport());
    EXPECT_EQ(form->status(), BugReportStatus::failed);
}

TEST_F(BugReportFormTest, ASendDuringThePendingCloseIsNotCollapsed) {
    auto form = make(true);
    form->toggle();
    form->setText("one");
    form->submitBugReport();
    ASSERT_TRUE(queue.runUntil([&] { return form->status() == BugReportStatus::sent; }));
    queue.advanceSeconds(1);
    reports->stores = false;
    form->setText("two");
    form->submitBugReport();
    ASSERT_TRUE(queue.runUntil([&] { return form->status() == BugReportStatus::failed; }));
    queue.advanceSeconds(1);
    EXPECT_TRUE(form->showBugReport());
    EXPECT_EQ(form->text(), "two");
}

TEST_F(BugReportFormTest, WithoutASenderTheReportFails) {
    auto form = BugReportForm::create(queue, nullptr);
    form->setText("crash");
    form->submitBugReport();
    ASSERT_TRUE(queue.runUntil([&] { return form->status() == BugReportStatus::failed; }));
    EXPECT_EQ(form->text(), "crash");
}

}  // namespace
}  // namespace nuvrel
