// The overlay manager on the virtual clock with the simulated desktop: what it shows, for how
// long, where the feedback window goes, and how the window follows screens and applications.

#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/runtime/ManualMainQueue.h"
#include "platform/sim/SimOverlayWindows.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimWorkspace.h"
#include "ui/OverlayManager.h"

namespace nuvrel {
namespace {

using Op = SimOverlayWindows::Op;
using namespace CompanionStates;

constexpr Rect primary{0, 0, 1000, 800};
constexpr Rect right{1000, 0, 1000, 800};

class OverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        windowSystem.setScreens({{primary, primary, 1.0}});
        windowSystem.setPointerLocation({500, 400});
        workspace.setFrontmost(RunningApplication{100, "org.gnome.Nautilus", "Files"});
        manager = OverlayManager::create(queue, windowSystem, workspace, windows);
        manager->onDismiss = [this] { ++dismissals; };
    }
    void advance(double seconds) { queue.advanceSeconds(seconds); }
    CursorCompanionManager& companion() { return manager->companionManager(); }
    OverlayState state() { return manager->state.get(); }
    // The companion on, pointing at a result (as after a finished flight).
    void pointAtResult(Point target) {
        companion().toggle();
        companion().navigateTo(target, "Here");
        advance(1.5);
        ASSERT_EQ(companion().companionState.get(), CompanionState{Pointing{"Here"}});
    }

    LogCapture log;
    ManualClock clock;
    ManualMainQueue queue{clock};
    SimWindowSystem windowSystem;
    SimWorkspace workspace;
    SimOverlayWindows windows{clock};
    std::shared_ptr<OverlayManager> manager;
    int dismissals = 0;
};

TEST_F(OverlayTest, WindowIsMadeOnTheActiveScreenAndStaysOffScreenWithNothingRunning) {
    EXPECT_TRUE(windows.overlayCreated());
    EXPECT_EQ(windows.overlayFrame(), primary);
    EXPECT_FALSE(windows.overlayOnScreen());
    EXPECT_EQ(manager->activeFrame(), primary);
    EXPECT_TRUE(log.contains("[Nuvrel] Overlay window: activeFrame=(0,0,1000,800) screens=1"));
    EXPECT_FALSE(queue.hasPendingTimers());
    EXPECT_EQ(manager->captionOffset.get(), (Point{46, 16}));
}

TEST_F(OverlayTest, EachShowLastsItsOwnTimeAndReplacesWhatWasShown) {
    struct Case {
        void (OverlayManager::*show)(const std::string&);
        OverlayState shown;
        double seconds;
    };
    const Case cases[] = {
        {&OverlayManager::showMessage, OverlayStates::Message{"Listening..."}, 6},
        {&OverlayManager::showBriefMessage, OverlayStates::Message{"Listening..."}, 2.5},
        {&OverlayManager::showError, OverlayStates::Error{"Listening..."}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        manager->streamingText.set("partial answer");
        ((*manager).*c.show)("Listening...");
        EXPECT_EQ(state(), c.shown);
        EXPECT_EQ(manager->streamingText.get(), "");
        EXPECT_TRUE(windows.overlayOnScreen());
        advance(c.seconds - 0.001);
        EXPECT_EQ(state(), c.shown);
        advance(0.001);
        EXPECT_EQ(state(), OverlayState{OverlayStates::Hidden{}});
        advance(0.25);  // the companion is off: the window goes too
        EXPECT_FALSE(windows.overlayOnScreen());
    }

    // A message shown while an error is pending replaces it, timer included.
    dismissals = 0;
    manager->showError("No connection");
    advance(1);
    manager->showMessage("Try again");
    advance(3.5);  // past the error's 4 s
    EXPECT_EQ(state(), OverlayState{OverlayStates::Message{"Try again"}});
    EXPECT_EQ(dismissals, 0);
    advance(2.5);
    EXPECT_EQ(state(), OverlayState{OverlayStates::Hidden{}});
    EXPECT_EQ(dismissals, 1);
}

TEST_F(OverlayTest, ShowsSettleTheCompanion) {
    companion().toggle();
    companion().companionState.set(Thinking{});
    manager->showResultFeedback({100, 100}, false, false);
    EXPECT_EQ(companion().companionState.get(), CompanionState{Following{}});

    // A result keeps the companion pointing; a message sends it back to the pointer.
    companion().navigateTo({600, 300}, "Here");
    advance(1.5);
    manager->showResultFeedback({600, 300}, false, false);
    EXPECT_EQ(companion().companionState.get(), CompanionState{Pointing{"Here"}});
    manager->showMessage("Next");
    EXPECT_EQ(companion().companionState.get(), CompanionState{Navigating{}});
    EXPECT_TRUE(companion().isReturning());
}

TEST_F(OverlayTest, CaptionOffsetKeepsTheCaptionOnTheScreen) {
    struct Case {
        Point viewPoint;
        Point offset;
    };
    // Screen 1000 x 800: right when x + 276 < 1000, below when y + 66 < 800.
    const Case cases[] = {
        {{700, 100}, {46, 16}},   {{723.9, 733.9}, {46, 16}}, {{724, 100}, {-236, 16}},
        {{800, 100}, {-236, 16}}, {{100, 734}, {46, -56}},    {{990, 790}, {-236, -56}},
    };
    for (const auto& c : cases) {
        manager->showResultFeedback(c.viewPoint, false, false);
        EXPECT_EQ(manager->captionOffset.get(), c.offset) << c.viewPoint.x << "," << c.viewPoint.y;
    }
}

TEST_F(OverlayTest, FeedbackWindowSitsBesideTheCaptionWithinTheScreen) {
    struct Case {
        Point viewPoint;
        Rect window;  // global coordinates
    };
    const Case cases[] = {
        // Caption right and below: 6 right of the caption's edge, its bottom 160 below the
        // point.
        {{100, 100}, {152, 224, 80, 36}},
        // Near the bottom the caption goes above: the window's bottom 40 above the point.
        {{100, 750}, {152, 674, 80, 36}},
        // Caption below the point but the window would end below the screen: clamped.
        {{100, 733}, {152, 764, 80, 36}},
        // Caption left of the point: the window 70 right of the caption's left edge.
        {{900, 100}, {734, 224, 80, 36}},
    };
    for (const auto& c : cases) {
        manager->showResultFeedback(c.viewPoint, false, true);
        EXPECT_EQ(windows.feedbackFrame(), c.window) << c.viewPoint.x << "," << c.viewPoint.y;
    }
    // Each new one replaced the last.
    EXPECT_EQ(windows.count(Op::showFeedbackWindow), 4u);
    EXPECT_EQ(windows.count(Op::closeFeedbackWindow), 3u);
}

TEST_F(OverlayTest, FeedbackWindowStaysOnTheScreenThatShowsTheResult) {
    // The pointer and the overlay are on the right-hand screen; the primary is the main one.
    windowSystem.setScreens({{primary, primary, 1.0}, {right, right, 1.0}});
    windowSystem.setPointerLocation({1500, 400});
    advance(0);
    ASSERT_EQ(manager->activeFrame(), right);
    manager->showResultFeedback({100, 100}, false, true);
    EXPECT_EQ(windows.feedbackFrame(), (Rect{1152, 224, 80, 36}));
    manager->showResultFeedback({700, 100}, false, true);  // near the right edge of both
    EXPECT_EQ(windows.feedbackFrame(), (Rect{1000 + 700 + 46 + 6, 224, 80, 36}));
    manager->showResultFeedback({760, 100}, false, true);
    EXPECT_EQ(windows.feedbackFrame(), (Rect{1000 + 760 - 236 + 70, 224, 80, 36}));
}

TEST_F(OverlayTest, NoScreenMeansNoFeedbackWindow) {
    windowSystem.setScreens({});
    advance(0);
    manager->showResultFeedback({100, 100}, false, true);
    EXPECT_FALSE(windows.feedbackFrame());
    EXPECT_FALSE(manager->hasFeedbackWindow());
    EXPECT_TRUE(manager->hasPendingDismiss());
}

TEST_F(OverlayTest, TappingAButtonReportsOnceClosesTheWindowAndThanks) {
    std::vector<std::string> feedback;
    manager->onFeedback = [&](const std::string& value) { feedback.push_back(value); };
    manager->showResultFeedback({100, 100}, false, true);
    ASSERT_TRUE(windows.tapFeedback("bad"));
    EXPECT_EQ(feedback, std::vector<std::string>{"bad"});
    EXPECT_FALSE(windows.feedbackFrame());
    EXPECT_FALSE(windows.tapFeedback("good"));
    EXPECT_EQ(feedback.size(), 1u);
    EXPECT_EQ(state(), OverlayState{OverlayStates::Message{"Thanks for the feedback!"}});
    advance(2.5);
    EXPECT_EQ(state(), OverlayState{OverlayStates::Hidden{}});
    EXPECT_EQ(dismissals, 1);  // the thanks' own expiry; the result's 8 s timer was replaced
    advance(10);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(OverlayTest, ResultHidesAfterEightOrThirtySecondsAndOnlyOneAutoHideIsPending) {
    manager->showMessage("Looking...");
    manager->showResultFeedback({100, 100}, true, true);
    advance(29.9);
    EXPECT_EQ(dismissals, 0);  // neither the message's 6 s nor 8 s
    EXPECT_TRUE(windows.feedbackFrame());
    advance(0.1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(windows.feedbackFrame());

    manager->showResultFeedback({100, 100}, false, false);
    advance(7.9);
    EXPECT_EQ(dismissals, 1);
    advance(0.1);
    EXPECT_EQ(dismissals, 2);

    // A new question drops the pending auto-hide.
    manager->showMessage("Listening...");
    manager->invalidateDismissTimer();
    advance(60);
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(state(), OverlayState{OverlayStates::Message{"Listening..."}});
}

TEST_F(OverlayTest, HideAllOrdersTheWindowOutOnlyWhenItShowedSomethingAndNothingNeedsIt) {
    // Already hidden: never ordered out, even with the companion off.
    manager->hideAll();
    advance(1);
    EXPECT_EQ(windows.count(Op::orderOverlayOut), 0u);
    EXPECT_EQ(dismissals, 1);  // onDismiss on every hideAll

    // Shown, then hidden: out a quarter second later.
    manager->showMessage("One");
    manager->hideAll();
    advance(0.249);
    EXPECT_EQ(windows.count(Op::orderOverlayOut), 0u);
    advance(0.001);
    EXPECT_EQ(windows.count(Op::orderOverlayOut), 1u);
    EXPECT_EQ(windows.last(Op::orderOverlayOut)->t, 1.25);

    // A show right after the hide keeps the window on screen.
    manager->showMessage("Two");
    manager->hideAll();
    advance(0.1);
    manager->showMessage("Three");
    advance(1);
    EXPECT_EQ(windows.count(Op::orderOverlayOut), 1u);
    EXPECT_TRUE(windows.overlayOnScreen());

    // With the companion on the window stays for it.
    companion().toggle();
    manager->hideAll();
    advance(1);
    EXPECT_EQ(windows.count(Op::orderOverlayOut), 1u);
}

TEST_F(OverlayTest, HideAllBringsAPointingCompanionBackAndClosesTheButtons) {
    pointAtResult({600, 300});
    manager->showResultFeedback({600, 300}, false, true);
    manager->hideAll();
    EXPECT_TRUE(companion().isReturning());
    EXPECT_FALSE(windows.feedbackFrame());
    EXPECT_FALSE(manager->hasPendingDismiss());
}

TEST_F(OverlayTest, SwitchingApplicationsWhilePointingDropsTheResult) {
    pointAtResult({600, 300});
    manager->showResultFeedback({600, 300}, false, true);
    manager->streamingText.set("kept");
    windows.clearCalls();

    workspace.setFrontmost(RunningApplication{200, "org.mozilla.firefox", "Firefox"});
    advance(0);
    EXPECT_TRUE(companion().isReturning());
    EXPECT_FALSE(windows.feedbackFrame());
    EXPECT_FALSE(manager->hasPendingDismiss());
    EXPECT_EQ(state(), OverlayState{OverlayStates::Hidden{}});
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(manager->streamingText.get(), "kept");
    // Raised at once and again 0.15 s later, over the newly activated window.
    EXPECT_EQ(windows.count(Op::orderOverlayFront), 1u);
    advance(0.15);
    ASSERT_EQ(windows.count(Op::orderOverlayFront), 2u);
    EXPECT_DOUBLE_EQ(windows.calls().back().t - windows.calls().front().t, 0.15);
}

TEST_F(OverlayTest, SwitchingApplicationsWithTheCompanionOffDoesNothing) {
    manager->showMessage("Hello");
    windows.clearCalls();
    workspace.setFrontmost(RunningApplication{200, "org.mozilla.firefox", "Firefox"});
    advance(1);
    EXPECT_TRUE(windows.calls().empty());
    EXPECT_EQ(state(), OverlayState{OverlayStates::Message{"Hello"}});
}

TEST_F(OverlayTest, PointerOnAnotherDisplayReanchorsTheOverlayOnceAndKeepAliveRaisesIt) {
    windowSystem.setScreens({{primary, primary, 1.0}, {right, right, 1.0}});
    advance(0);  // a layout change with the pointer still on the primary: no move
    EXPECT_EQ(windows.count(Op::setOverlayFrame), 0u);
    companion().toggle();
    windows.clearCalls();
    advance(0.49);
    EXPECT_EQ(windows.count(Op::orderOverlayFront), 0u);
    advance(0.02);  // the 30th tick: the keep-alive
    EXPECT_EQ(windows.count(Op::orderOverlayFront), 1u);

    windowSystem.setPointerLocation({1500, 400});
    advance(1);
    EXPECT_EQ(windows.count(Op::setOverlayFrame), 1u);
    EXPECT_EQ(windows.overlayFrame(), right);
    EXPECT_EQ(
        log.count("[Nuvrel] Overlay window: re-anchored to active screen frame=(1000,0,1000,800)"),
        1u);
    EXPECT_EQ(companion().cursorPosition.get(), (Point{532, 424}));
}

TEST_F(OverlayTest, ScreenLayoutChangeReanchorsToTheScreenUnderThePointer) {
    companion().toggle();
    windows.clearCalls();
    // The display grows; the pointer stays where it was.
    const Rect larger{0, 0, 1920, 1080};
    windowSystem.setScreens({{larger, larger, 1.0}});
    advance(0);
    EXPECT_EQ(windows.overlayFrame(), larger);
    EXPECT_EQ(manager->activeFrame(), larger);
    EXPECT_TRUE(log.contains(
        "[Nuvrel] Overlay window: re-anchored to active screen frame=(0,0,1920,1080)"));
    EXPECT_GE(windows.count(Op::orderOverlayFront), 1u);
}

TEST_F(OverlayTest, GlobalPointsBecomeViewPointsOfTheScreenUnderThePointer) {
    EXPECT_EQ(manager->globalToView({250, 300}), (Point{250, 300}));
    struct Case {
        const char* layout;
        std::vector<ScreenInfo> screens;  // primary first
        Point pointer;
        Rect active;
        Point result;  // a global point on the active screen
        Point view;
        Rect feedback;  // the feedback window for a result at `view`
    };
    const Rect above{200, -1024, 1280, 1024};
    const Rect left{-1920, -200, 1920, 1080};
    const Rect lowered{0, 300, 1000, 800};  // the primary of a layout whose origin lies above it
    const Case cases[] = {
        {"above the primary, scale 2",
         {{primary, primary, 1.0}, {above, above, 2.0}},
         {300, -1000},
         above,
         {210, -1014},
         {10, 10},
         {262, -890, 80, 36}},
        {"left of the primary, lower",
         {{primary, primary, 1.0}, {left, left, 1.0}},
         {-1900, 870},
         left,
         {-1000, 500},
         {920, 700},
         {-948, 624, 80, 36}},
        {"pointer on the primary",
         {{primary, primary, 1.0}, {left, left, 1.5}},
         {0, 0},
         primary,
         {999, 799},
         {999, 799},
         {833, 723, 80, 36}},
        {"primary below the origin",
         {{lowered, lowered, 1.0}, {above, above, 1.0}},
         {500, 700},
         lowered,
         {100, 400},
         {100, 100},
         {152, 524, 80, 36}},
    };
    for (const auto& c : cases) {
        windowSystem.setScreens(c.screens);
        windowSystem.setPointerLocation(c.pointer);
        advance(0);
        ASSERT_EQ(manager->activeFrame(), c.active) << c.layout;
        EXPECT_EQ(manager->globalToView(c.result), c.view) << c.layout;
        EXPECT_EQ(windows.overlayFrame(), c.active) << c.layout;
        manager->showResultFeedback(c.view, false, true);
        EXPECT_EQ(windows.feedbackFrame(), c.feedback) << c.layout;
    }
}

TEST_F(OverlayTest, GoneManagerIgnoresLaterNotificationsAndTimers) {
    companion().toggle();
    manager->showResultFeedback({100, 100}, true, true);
    auto companionLeft = manager->companionManagerPtr();
    manager.reset();
    windows.clearCalls();
    workspace.setFrontmost(RunningApplication{200, "org.mozilla.firefox", "Firefox"});
    windowSystem.setScreens({{right, right, 1.0}});
    advance(40);
    // The companion still follows (its owner holds it), but nobody orders windows any more.
    EXPECT_TRUE(windows.calls().empty());
}

}  // namespace
}  // namespace nuvrel
